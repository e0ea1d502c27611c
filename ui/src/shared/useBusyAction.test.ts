import { describe, expect, it } from "vitest";
import { Subject, type Lease } from "./subject";
import { deferred, type Deferred } from "./testing/deferred";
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

describe("a busy action about a subject", () => {
  function aboutScreen() {
    const writes: boolean[] = [];
    const errors: string[] = [];
    const subject = new Subject();
    const run = busyRunner((busy) => writes.push(busy), () => true, [subject]);
    return { run, writes, errors, subject, onError: (text: string) => errors.push(text) };
  }

  it.each<[string, (work: Deferred<number>) => void]>([
    ["never answers", () => {}],
    ["answers after the lapse", (work) => work.resolve(7)],
    ["fails after the lapse", (work) => work.reject("profile gone")],
  ])("is idle again once its subject lapses, when the work %s, and drops the answer", async (_, after) => {
    const s = aboutScreen();
    const work = deferred<number>();
    let settled = false;
    void s.run(() => work.promise, s.onError).finally(() => (settled = true));
    s.subject.renew();
    expect(s.writes).toEqual([true, false]);
    after(work);
    await new Promise((r) => setTimeout(r, 0));
    expect(s.writes).toEqual([true, false]);
    expect(s.errors).toEqual([]);
    expect(settled).toBe(false);
  });

  it("hands the work a lease that lapses with the subject, and is about the subject of its start", async () => {
    const s = aboutScreen();
    let handed: Lease | null = null;
    const first = deferred<void>();
    void s.run((lease) => {
      handed = lease;
      return first.promise;
    });
    expect(handed!.live).toBe(true);
    s.subject.renew();
    expect(handed!.live).toBe(false);
    // a run started for the next subject is busy until its own work ends
    const second = deferred<void>();
    const done = s.run(() => second.promise);
    expect(s.run.running()).toBe(true);
    second.resolve();
    await done;
    expect(s.writes).toEqual([true, false, true, false]);
    expect(s.run.running()).toBe(false);
  });

  it("stays busy while another run is still under way", async () => {
    const s = aboutScreen();
    const a = deferred<void>();
    const b = deferred<void>();
    const doneA = s.run(() => a.promise);
    const doneB = s.run(() => b.promise);
    a.resolve();
    await doneA;
    expect(s.run.running()).toBe(true);
    expect(s.writes.at(-1)).toBe(true);
    b.resolve();
    await doneB;
    expect(s.writes.at(-1)).toBe(false);
  });
});
