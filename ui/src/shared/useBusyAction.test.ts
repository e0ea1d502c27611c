import { describe, expect, it } from "vitest";
import { deferred } from "./testing/deferred";
import { busyRunner } from "./useBusyAction";

function screen() {
  const writes: boolean[] = [];
  const errors: string[] = [];
  let alive = true;
  const run = busyRunner(
    (busy) => writes.push(busy),
    () => alive,
  );
  return {
    run,
    writes,
    errors,
    onError: (text: string) => errors.push(text),
    leave: () => {
      alive = false;
    },
  };
}

describe("a busy action", () => {
  it("is busy while it runs and idle after, passing the answer on", async () => {
    const s = screen();
    const work = deferred<number>();
    const done = s.run(() => work.promise);
    expect(s.writes).toEqual([true]);
    work.resolve(7);
    expect(await done).toBe(7);
    expect(s.writes).toEqual([true, false]);
  });

  it.each<[string, unknown, string]>([
    ["an Error", new Error("Network down"), "Network down"],
    ["a native refusal text", "Invalid email or password", "Invalid email or password"],
  ])("after %s, is idle again and reports its text", async (_, failure, text) => {
    const s = screen();
    await s.run(() => Promise.reject(failure), s.onError);
    expect(s.writes).toEqual([true, false]);
    expect(s.errors).toEqual([text]);
  });

  it("without an error sink, passes the failure to the caller and is idle again", async () => {
    const s = screen();
    await expect(s.run(() => Promise.reject("refused"))).rejects.toBe("refused");
    expect(s.writes).toEqual([true, false]);
  });

  it.each<[string, boolean]>([
    ["ends well", true],
    ["fails", false],
  ])("writes nothing back once the screen has gone when the action %s", async (_, succeeds) => {
    const s = screen();
    const work = deferred<void>();
    const done = s.run(() => work.promise, s.onError);
    s.leave();
    if (succeeds) work.resolve();
    else work.reject("late failure");
    await done;
    expect(s.writes).toEqual([true]);
    expect(s.errors).toEqual([]);
  });
});
