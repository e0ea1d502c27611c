import { describe, expect, it } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import type { ConnectPoll, DeviceLogin, MetadataConnection } from "./trackers";
import { pollOutcome, pollPeriodMs, pollSignIn, switchQuestion, trackerErrorText, type PollOutcome, type PollTimer } from "./trackerLogin";

const row = (over: Partial<MetadataConnection>): MetadataConnection => ({ id: 1, name: "Trakt", isActive: true, hasToken: true, ...over });
const login = (intervalSecs: number): DeviceLogin => ({ provider: "trakt", userCode: "AB12CD", verificationUrl: "https://trakt.tv/activate", intervalSecs, expiresIn: 600 });

/** A timer the test ticks by hand; it records the period asked for. */
function manualTimer() {
  const state = { period: 0, tick: () => {}, cancelled: false };
  const timer: PollTimer = {
    every: (ms, tick) => {
      state.period = ms;
      state.tick = tick;
      return () => {
        state.cancelled = true;
      };
    },
  };
  return { timer, state };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("sign-in polling period", () => {
  it.each([
    [1, 2000],
    [0, 5000],
    [7, 7000],
  ])("interval %i s polls every %i ms", (secs, ms) => {
    expect(pollPeriodMs(login(secs))).toBe(ms);
  });
});

describe("poll answers", () => {
  const answer = (status: ConnectPoll["status"], message: string | null, items: MetadataConnection[] | null): ConnectPoll => ({ status, message, items });

  it.each([
    ["pending changes nothing", answer("pending", null, null), { ends: false, rows: null, relist: false, error: null, success: null }],
    [
      "connected shows the rows and the default note",
      answer("connected", null, [row({})]),
      { ends: true, rows: [row({})], error: null, success: "Tracker connected. One connection is enabled." },
    ],
    [
      "connected with an unfinished sync is an error, with the new rows",
      answer("connected", "Connected, but the library sync did not finish.", [row({})]),
      { ends: true, rows: [row({})], error: "Connected, but the library sync did not finish.", success: null },
    ],
    ["expired without rows reads the list again", answer("expired", "The code expired. Connect again.", []), { ends: true, rows: null, relist: true, error: "The code expired. Connect again." }],
    ["error without a message", answer("error", null, [row({})]), { ends: true, rows: [row({})], relist: false, error: "Connection was not completed." }],
    ["idle ends quietly", answer("idle", "x", null), { ends: true, relist: true, error: null }],
  ] as const)("%s", (_name, given, expected) => {
    expect(pollOutcome(given)).toMatchObject(expected);
  });
});

describe("polling a sign-in", () => {
  it("skips ticks while a poll is out, stops on the ending answer and reports it once", async () => {
    const { timer, state } = manualTimer();
    const pending = deferred<ConnectPoll>();
    let polls = 0;
    const reports: PollOutcome[] = [];
    pollSignIn(login(1), () => (polls++, pending.promise), (o) => reports.push(o), timer);
    expect(state.period).toBe(2000);
    state.tick();
    state.tick();
    expect(polls).toBe(1);
    pending.resolve({ status: "connected", message: null, items: [] });
    await flush();
    expect(reports).toHaveLength(1);
    expect(state.cancelled).toBe(true);
    state.tick();
    expect(polls).toBe(1);
  });

  it("a failed poll ends the sign-in with the failure text and a fresh list", async () => {
    const { timer, state } = manualTimer();
    const reports: PollOutcome[] = [];
    pollSignIn(login(5), () => Promise.reject("network down"), (o) => reports.push(o), timer);
    state.tick();
    await flush();
    expect(reports).toEqual([{ ends: true, rows: null, relist: true, error: "network down", success: null }]);
  });

  it("reports nothing after the screen stopped it", async () => {
    const { timer, state } = manualTimer();
    const pending = deferred<ConnectPoll>();
    const reports: PollOutcome[] = [];
    const stop = pollSignIn(login(5), () => pending.promise, (o) => reports.push(o), timer);
    state.tick();
    stop();
    pending.resolve({ status: "connected", message: null, items: [] });
    await flush();
    expect(reports).toEqual([]);
  });
});

describe("turning on a second tracker", () => {
  it.each([
    [[row({ name: "Simkl" })], "trakt", "Trakt", "Turn on Trakt and turn off Simkl? The Simkl connection stays saved."],
    [[row({ name: " trakt " })], "trakt", "Trakt", null],
    [[row({ name: "Simkl", isActive: false })], "trakt", "Trakt", null],
  ])("%j", (rows, id, label, expected) => {
    expect(switchQuestion(rows, id, label)).toBe(expected);
  });
});

describe("failure texts", () => {
  it.each([
    ["Token refused", "Token refused"],
    ["   ", "Request failed"],
    [new Error("boom"), "boom"],
    [{ message: "from native" }, "from native"],
    [42, "Request failed"],
  ])("%j", (failure, expected) => {
    expect(trackerErrorText(failure)).toBe(expected);
  });
});
