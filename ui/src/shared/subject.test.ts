// @vitest-environment happy-dom
import { createElement, useEffect, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "./testing/deferred";
import { draw, settle } from "./testing/dom";
import { onProfileChange, profileLease, resetSessionForTests, setSession, type PageSession } from "./session";
import { LAPSED, Subject, type Lease } from "./subject";
import { useSubject } from "./useSubject";

const flush = () => new Promise<void>((r) => setTimeout(r, 0));

/** What ran after each guarded answer: "ok:<value>", "err:<text>", or nothing. */
async function outcome(lease: Lease, answer: Promise<string>): Promise<string[]> {
  const seen: string[] = [];
  lease.guard(answer).then(
    (v) => seen.push(`ok:${v}`),
    (e: unknown) => seen.push(`err:${String(e)}`),
  );
  return seen;
}

describe("a subject's leases", () => {
  it.each([
    { how: "answers while live", lapse: false, fail: false, expected: ["ok:A"] },
    { how: "fails while live", lapse: false, fail: true, expected: ["err:boom"] },
    { how: "answers after the subject was renewed", lapse: true, fail: false, expected: [] },
    { how: "fails after the subject was renewed", lapse: true, fail: true, expected: [] },
  ])("a guarded call that $how settles as $expected", async ({ lapse, fail, expected }) => {
    const subject = new Subject<string>("A");
    const answer = deferred<string>();
    const seen = await outcome(subject.lease(), answer.promise);
    if (lapse) subject.renew("B");
    if (fail) answer.reject("boom");
    else answer.resolve("A");
    await flush();
    await flush();
    expect(seen).toEqual(expected);
  });

  it("follows a key only when it differs, and an ended subject hands out lapsed leases", () => {
    const subject = new Subject<string>("A");
    const a = subject.lease();
    expect(subject.follow("A")).toBe(a);
    const lapses: string[] = [];
    a.onLapse(() => lapses.push("a"));
    const b = subject.follow("B");
    expect([a.live, b.live, subject.holds(b), subject.holds(a)]).toEqual([false, true, true, false]);
    expect(lapses).toEqual(["a"]);
    const call = b.bind((x: string) => lapses.push(x));
    call("while-b");
    subject.end();
    call("after-end");
    expect(lapses).toEqual(["a", "while-b"]);
    expect(subject.lease()).toBe(LAPSED);
    expect(subject.open).toBe(false);
    let ranAtOnce = false;
    LAPSED.onLapse(() => (ranAtOnce = true));
    expect(ranAtOnce).toBe(true);
  });
});

describe("a component's subject", () => {
  afterEach(() => (document.body.innerHTML = ""));

  /** Shows the answer its key's load gives, if it is still that key's. */
  function Shown({ id, answers }: { id: string; answers: Map<string, Promise<string>> }) {
    const subject = useSubject(id);
    const [text, setText] = useState("loading");
    useEffect(() => {
      const lease = subject.lease();
      setText("loading");
      void lease.guard(answers.get(id)!).then(setText);
    }, [id, subject, answers]);
    return createElement("p", null, text);
  }

  it("drops an answer for the key it had before, and everything once it is gone", async () => {
    const a = deferred<string>();
    const b = deferred<string>();
    const answers = new Map([
      ["A", a.promise],
      ["B", b.promise],
    ]);
    const drawn = await draw(createElement(Shown, { id: "A", answers }));
    await drawn.redraw(createElement(Shown, { id: "B", answers }));
    a.resolve("title A");
    await settle();
    expect(drawn.container.textContent).toBe("loading");
    b.resolve("title B");
    await settle();
    expect(drawn.container.textContent).toBe("title B");

    let kept: Lease = LAPSED;
    function Keeper() {
      const subject = useSubject();
      useEffect(() => void (kept = subject.lease()), [subject]);
      return null;
    }
    const other = await draw(createElement(Keeper));
    expect(kept.live).toBe(true);
    await other.unmount();
    expect(kept.live).toBe(false);
    await drawn.unmount();
  });
});

describe("the profile in use", () => {
  afterEach(() => resetSessionForTests());
  const session = (profileId: string | null, sessionKind: PageSession["sessionKind"] = "account"): PageSession => ({
    signedIn: sessionKind !== "none",
    sessionKind,
    displayName: "Someone",
    isKidProfile: false,
    source: "cloud",
    ...(profileId ? { profileId } : {}),
  });

  it("lapses its leases and tells its listeners on a switch, a sign-out and a sign-in, not when first learnt", () => {
    let changes = 0;
    const stop = onProfileChange(() => changes++);
    const early = profileLease();
    setSession(session("p1"));
    expect([early.live, changes]).toEqual([true, 0]);
    setSession(session("p1"));
    expect([early.live, changes]).toEqual([true, 0]);
    setSession(session("p2"));
    expect([early.live, changes]).toEqual([false, 1]);
    const second = profileLease();
    setSession(null);
    expect([second.live, changes]).toEqual([false, 2]);
    const signedOut = profileLease();
    setSession(session("p2", "guest"));
    expect([signedOut.live, changes, profileLease().live]).toEqual([false, 3, true]);
    stop();
  });
});
