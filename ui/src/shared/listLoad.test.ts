import { describe, expect, it } from "vitest";
import { ListRuns, loadedEmpty, loadLists, rowsOf, type ListLoad } from "./listLoad";
import { deferred, type Deferred } from "./testing/deferred";

describe("list loading", () => {
  it("keeps a failure as a failure, never as an empty list", async () => {
    const load = await loadLists(async () => true, () => Promise.reject("Access token expired"), [] as string[]);
    expect(load).toEqual({ status: "failed", error: "Access token expired" });
    expect(loadedEmpty(load)).toBe(false);
    expect(rowsOf(load)).toEqual([]);
  });

  it.each([
    ["without an account nothing is fetched and the list is empty", false, ["x"], []],
    ["with an account the list is the answer", true, ["x"], ["x"]],
  ])("%s", async (_name, account, answer, shown) => {
    let fetched = 0;
    const load = await loadLists(async () => account, async () => (fetched++, answer), [] as string[]);
    expect(rowsOf(load)).toEqual(shown);
    expect(fetched).toBe(account ? 1 : 0);
  });

  it("a failed account check is a failure too", async () => {
    const load = await loadLists(() => Promise.reject(new Error("bridge gone")), async () => [], [] as string[]);
    expect(load).toEqual({ status: "failed", error: "bridge gone" });
  });

  it("shows the newest run's list: an older load answering last, or one overtaken by a change's list, is dropped", async () => {
    let shown: ListLoad<string[]> = { status: "loading" };
    const answers: Deferred<ListLoad<string[]>>[] = [];
    const runs = new ListRuns<string[]>(
      (next) => (shown = next(shown)),
      () => {
        const answer = deferred<ListLoad<string[]>>();
        answers.push(answer);
        return answer.promise;
      },
      [],
    );
    const flush = () => new Promise((r) => setTimeout(r, 0));
    void runs.start();
    void runs.reload();
    answers[1].resolve({ status: "ready", data: ["new"] });
    await flush();
    answers[0].resolve({ status: "ready", data: ["old"] });
    await flush();
    expect(shown).toEqual({ status: "ready", data: ["new"] });

    void runs.reload();
    runs.update((rows) => [...rows, "changed"]);
    answers[2].resolve({ status: "ready", data: ["before the change"] });
    await flush();
    expect(shown).toEqual({ status: "ready", data: ["changed"] });

    runs.end();
    void runs.reload();
    expect(answers).toHaveLength(3);
  });

  it("a refresh keeps the shown list drawn: a ready answer replaces it, a failure leaves it, and a failure ends a load under way", async () => {
    let shown: ListLoad<string[]> = { status: "loading" };
    const seen: ListLoad<string[]>[] = [];
    const answers: Deferred<ListLoad<string[]>>[] = [];
    const runs = new ListRuns<string[]>(
      (next) => {
        shown = next(shown);
        seen.push(shown);
      },
      () => {
        const answer = deferred<ListLoad<string[]>>();
        answers.push(answer);
        return answer.promise;
      },
      [],
    );
    const flush = () => new Promise((r) => setTimeout(r, 0));
    void runs.start();
    answers[0].resolve({ status: "ready", data: ["a"] });
    await flush();

    seen.length = 0;
    void runs.refresh();
    answers[1].resolve({ status: "ready", data: ["a", "b"] });
    await flush();
    expect(seen).toEqual([{ status: "ready", data: ["a", "b"] }]);

    void runs.refresh();
    answers[2].resolve({ status: "failed", error: "HTTP 502 Bad Gateway: " });
    await flush();
    expect(shown).toEqual({ status: "ready", data: ["a", "b"] });

    void runs.reload();
    void runs.refresh();
    answers[4].resolve({ status: "failed", error: "HTTP 502 Bad Gateway: " });
    answers[3].resolve({ status: "ready", data: ["older"] });
    await flush();
    expect(shown).toEqual({ status: "failed", error: "HTTP 502 Bad Gateway: " });
  });
});
