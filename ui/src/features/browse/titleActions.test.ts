import { describe, expect, it } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { titleActionStore } from "./titleActions";

/** A store and a request counter per title, the way the toggles call it. */
function toggles() {
  const store = titleActionStore();
  const sent: string[] = [];
  const request = (id: string, answer: Promise<unknown>) => () => {
    sent.push(id);
    return answer;
  };
  return { store, sent, request };
}

describe("a title's card toggles", () => {
  it("run one request per title until it answers, each title on its own", async () => {
    const { store, sent, request } = toggles();
    const first = deferred<void>();
    const other = deferred<void>();
    const done = store.run("m1", request("m1", first.promise));

    // a press on a card drawn again while the request runs
    await store.run("m1", request("m1", Promise.resolve()));
    expect(store.isRunning("m1")).toBe(true);
    expect(store.isRunning("m2")).toBe(false);

    const otherDone = store.run("m2", request("m2", other.promise));
    expect(sent).toEqual(["m1", "m2"]);

    first.resolve();
    await done;
    expect(store.isRunning("m1")).toBe(false);
    expect(store.isRunning("m2")).toBe(true);
    other.resolve();
    await otherDone;
  });

  it.each<[string, (work: Deferred<void>) => void, string[]]>([
    ["answers", (d) => d.resolve(), []],
    ["fails", (d) => d.reject(new Error("Network down")), ["Network down"]],
  ])("free the title and tell its cards when the request %s", async (_, settle, errors) => {
    const { store, sent, request } = toggles();
    const seen: boolean[] = [];
    store.subscribe(() => seen.push(store.isRunning("m1")));
    const failures: string[] = [];
    const work = deferred<void>();
    const done = store.run("m1", request("m1", work.promise), (text) => failures.push(text));
    settle(work);
    await done;
    expect(seen).toEqual([true, false]);
    expect(failures).toEqual(errors);

    await store.run("m1", request("m1", Promise.resolve()));
    expect(sent).toEqual(["m1", "m1"]);
  });

  it("are all freed by a profile change, and the older work's late end leaves newer work running", async () => {
    const { store, request } = toggles();
    const older = deferred<void>();
    const olderDone = store.run("m1", request("m1", older.promise));
    store.release();
    expect(store.isRunning("m1")).toBe(false);
    const newer = deferred<void>();
    const newerDone = store.run("m1", request("m1", newer.promise));
    older.resolve();
    await olderDone;
    expect(store.isRunning("m1")).toBe(true);
    newer.resolve();
    await newerDone;
    expect(store.isRunning("m1")).toBe(false);
  });
});
