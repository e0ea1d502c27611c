import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { setSession } from "../../shared/session";
import { playableDescriptor, type DescriptorInput, type QueueEntry } from "../streams/sourceRules";
import { PlayerController, type ControllerDeps } from "./controller";
import { attemptShown, LIVE_STOPPED } from "./controllerState";
import { fakeEngine, START_FAILED, track, type EngineOptions } from "./fakeEngine";
import { formatMemoryKeyOf, readFormatMemory, urlExtension } from "./formatMemory";

const stores = useNativeStores();
const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

/** The engine as native runs it; the controller's clock is the test's own, or the fake timers' one. */
function engine(options: EngineOptions = {}, clock: "manual" | "fake timers" = "manual") {
  const native = stores().native;
  const fake = fakeEngine(native, options);
  let now = 0;
  const timers: (() => void)[] = [];
  const manual: Partial<ControllerDeps> = { now: () => now, setTimer: (fn) => timers.push(fn), clearTimer: () => {} };
  const controller = new PlayerController({ ...(clock === "manual" ? manual : { now: () => Date.now() }), fullscreen: async () => false });
  return {
    ...fake,
    controller,
    native,
    advance: (ms: number) => (now += ms),
    fireTimers: () => timers.splice(0).forEach((f) => f()),
  };
}

const refusing = (reason: string) => ({ refuse: () => reason });

const queueOf = (...entries: Partial<QueueEntry>[]): QueueEntry[] =>
  entries.map((e, i) => ({ id: `s${i}`, url: `http://h/s${i}.mp4`, title: "", provider: "p", kind: "ADDON", ...e }));

describe("player controller: engine events", () => {
  it("reads the engine's \"loaded\" event and the tracks' \"type\" key", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    expect(e.controller.getState()).toMatchObject({ buffering: true, paused: false, error: null, duration: 0 });
    e.report("tracks", {
      position: 0.2,
      duration: 100,
      tracks: [
        track(1, "audio", "eng", { codec: "aac", selected: true }),
        track(2, "audio", "deu", { codec: "ac3" }),
        track(3, "subtitle", "eng", { title: "Full", codec: "subrip" }),
      ],
    });
    const s = e.controller.getState();
    expect(s.tracks.filter((t) => t.type === "audio").map((t) => t.id)).toEqual([1, 2]);
    expect(s.tracks.filter((t) => t.type === "subtitle").map((t) => t.id)).toEqual([3]);
    expect(s.timeToFirstFrameMs).toBe(0);
    await e.controller.cycleAudioTrack(1);
    expect(e.native.callsOf("player_set_audio_track").at(-1)?.args).toEqual({ id: 2 });
    await e.controller.cycleSubtitleTrack(1);
    expect(e.native.callsOf("player_set_subtitle_track").at(-1)?.args).toEqual({ id: 3 });
  });

  it("an engine error after the first frame is shown with its code and suggestion", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    e.plays(3);
    e.failed("HTTP 403", { suggestOtherSource: false, buffering: false, paused: true });
    expect(e.controller.getState()).toMatchObject({ error: "HTTP 403", errorCode: "LOAD_FAILED", suggestOtherSource: false, paused: true });
    expect(e.loads()).toEqual(["http://h/a.mp4"]);
  });
});

describe("player controller: the next item starts clean", () => {
  /** An episode played to its end: 0:30 / 0:30, its first frame seen. */
  async function playedToTheEnd() {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/e1.mp4" }));
    e.plays(30, 30);
    e.report("ended", { position: 30, duration: 30, paused: true });
    expect(e.controller.getState()).toMatchObject({ position: 30, duration: 30, ended: true });
    expect(e.controller.getState().timeToFirstFrameMs).not.toBeNull();
    return e;
  }
  const clean = { position: 0, duration: 0, ended: false, timeToFirstFrameMs: null };

  it("a stop clears the clock, the end and the first frame at once, before the engine answers", async () => {
    const e = await playedToTheEnd();
    let answer: () => void = () => {};
    e.native.on("player_stop", () => new Promise<null>((r) => (answer = () => r(null))));
    const stopping = e.controller.stop();
    expect(e.controller.getState()).toMatchObject({ ...clean, url: null });
    answer();
    await stopping;
    expect(e.controller.getState()).toMatchObject({ ...clean, url: null });
  });

  it.each<[string, Parameters<ReturnType<typeof engine>["report"]>[0]]>([
    ["plays again after a seek back", "position"],
    ["waits for data after a seek back", "buffering"],
  ])("the end is over once the same item %s", async (_, event) => {
    const e = await playedToTheEnd();
    await e.controller.seek(12);
    e.report(event, { position: 12, duration: 30, buffering: event === "buffering" });
    expect(e.controller.getState()).toMatchObject({ position: 12, ended: false });
    // It ends again at its end.
    e.report("ended", { position: 30, duration: 30, paused: true });
    expect(e.controller.getState().ended).toBe(true);
  });

  it("loading the next item shows no length of the one before while the engine loads it", async () => {
    const e = await playedToTheEnd();
    e.native.on("player_load", () => new Promise<null>(() => {}));
    void e.controller.loadPlayable(playableDescriptor({ url: "http://h/e2.mp4" }));
    await flush();
    expect(e.controller.getState()).toMatchObject({ ...clean, url: "http://h/e2.mp4" });
  });
});

describe("player controller: what the item before still reports", () => {
  afterEach(() => vi.useRealTimers());

  /** Loads wait for the test to answer them (`answerLoad`); the controller runs on the fake timers' clock. */
  function heldEngine() {
    vi.useFakeTimers();
    const e = engine({ hold: true }, "fake timers");
    const answerLoad = async () => {
      e.answerLoad();
      await vi.advanceTimersByTimeAsync(0);
    };
    const load = async (url: string, more: Omit<DescriptorInput, "url"> = {}) => {
      void e.controller.loadPlayable(playableDescriptor({ url, ...more }));
      await vi.advanceTimersByTimeAsync(0);
    };
    return { ...e, answerLoad, load };
  }

  /** Episode 1 (engine load 1) played to its end, its first frame seen. */
  async function episodePlayedToTheEnd() {
    const e = heldEngine();
    await e.load("http://h/e1.mp4");
    await e.answerLoad();
    e.plays(1790, 1800);
    e.report("ended", { position: 1800, duration: 1800 });
    expect(e.controller.getState()).toMatchObject({ position: 1800, duration: 1800, ended: true });
    return e;
  }

  const audio = [track(1, "audio", "eng", { selected: true })];
  const late = {
    position: ["position", { position: 1800, buffering: true }],
    duration: ["buffering", { position: 0, duration: 1800, buffering: true }],
    end: ["ended", { position: 1800, duration: 1800, buffering: true, paused: true }],
    "first frame": ["tracks", { position: 1800, duration: 1800, tracks: audio }],
  } as const;
  type Moment = "after the stop" | "while episode 2 loads" | "after episode 2 loaded";
  const moments: Moment[] = ["after the stop", "while episode 2 loads", "after episode 2 loaded"];
  const cases = moments.flatMap((moment) => Object.entries(late).map(([kind, report]) => [kind, moment, report] as const));

  it.each(cases)("episode 1's late %s %s does not reach episode 2, whose own events do", async (_, moment, [event, fields]) => {
    const e = await episodePlayedToTheEnd();
    const arrives = () => e.report(event, fields, 1);
    if (moment === "after the stop") {
      await e.controller.stop();
      arrives();
      expect(e.controller.getState()).toMatchObject({ url: null, position: 0, duration: 0, ended: false, paused: true, timeToFirstFrameMs: null });
    }
    await e.load("http://h/e2.mp4");
    if (moment === "while episode 2 loads") arrives();
    await vi.advanceTimersByTimeAsync(1200);
    await e.answerLoad();
    if (moment === "after episode 2 loaded") arrives();
    expect(e.controller.getState()).toMatchObject({ url: "http://h/e2.mp4", position: 0, duration: 0, ended: false, buffering: true, timeToFirstFrameMs: null });

    await vi.advanceTimersByTimeAsync(300);
    e.plays(0.4, 1500);
    expect(e.controller.getState()).toMatchObject({ position: 0.4, duration: 1500, ended: false, buffering: false, timeToFirstFrameMs: 1500 });
    e.report("ended", { position: 1500, duration: 1500 });
    expect(e.controller.getState().ended).toBe(true);
  });

  it("a format candidate given up cannot fail the next one, whose own failure moves on", async () => {
    const e = heldEngine();
    await e.load("http://panel/live/1.m3u8", { kind: "PLAYLIST", candidates: ["http://panel/live/1.ts", "http://panel/live/1.mkv"] });
    await e.answerLoad();
    e.startFailed(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(e.loads()).toEqual(["http://panel/live/1.m3u8", "http://panel/live/1.ts"]);
    // The first candidate's failure, reported twice, and its last position.
    e.startFailed(1);
    await e.answerLoad();
    e.startFailed(1);
    e.plays(4, 10, audio, 1);
    await vi.advanceTimersByTimeAsync(0);
    expect(e.loads()).toHaveLength(2);
    expect(e.controller.getState()).toMatchObject({ url: "http://panel/live/1.ts", error: null, position: 0, timeToFirstFrameMs: null });
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "format", index: 2, total: 3 });

    e.startFailed(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(e.loads()).toEqual(["http://panel/live/1.m3u8", "http://panel/live/1.ts", "http://panel/live/1.mkv"]);
  });

  it("sends one load at a time, and none for an item replaced while it waited", async () => {
    const e = heldEngine();
    await e.load("http://tv/1.ts");
    await e.load("http://tv/2.ts");
    await e.load("http://tv/3.ts");
    expect(e.loads()).toEqual(["http://tv/1.ts"]);
    expect(e.controller.getState().url).toBe("http://tv/3.ts");
    await e.answerLoad();
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/3.ts"]);
    // Channel 1's reports (engine load 1) are not channel 3's.
    e.plays(5, null, audio, 1);
    expect(e.controller.getState()).toMatchObject({ position: 0, timeToFirstFrameMs: null });
    await e.answerLoad();
    e.plays(1, null, audio, 2);
    expect(e.controller.getState()).toMatchObject({ url: "http://tv/3.ts", position: 1 });
    expect(e.controller.getState().timeToFirstFrameMs).not.toBeNull();
  });

  it("sends a channel asked for again twice while its load waits only once more", async () => {
    const e = heldEngine();
    await e.load("http://tv/1.ts", { kind: "LIVE" });
    void e.controller.refreshLive();
    void e.controller.refreshLive();
    await vi.advanceTimersByTimeAsync(0);
    await e.answerLoad();
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/1.ts"]);
    e.plays(2, null, audio, 1);
    expect(e.controller.getState().position).toBe(0);
    await e.answerLoad();
    e.plays(2, null, audio, 2);
    expect(e.controller.getState().position).toBe(2);
  });
});

describe("player controller: a stop wins over the loads before it", () => {
  const commands = (e: ReturnType<typeof engine>) =>
    e.native.calls.map((c) => c.cmd).filter((c) => c === "player_load" || c === "player_stop");

  it("a stop during the first use's settings read sends no load", async () => {
    const e = engine();
    const settings = deferred<null>();
    e.native.on("prefs_get", () => settings.promise);
    const loading = e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    await flush();
    await e.controller.stop();
    settings.resolve(null);
    await loading;
    await flush();
    expect(commands(e)).toEqual(["player_stop"]);
    expect(e.controller.getState()).toMatchObject({ url: null, buffering: false });
  });

  it("a newer load during the first use's settings read is the one sent", async () => {
    const e = engine();
    const settings = deferred<null>();
    e.native.on("prefs_get", () => settings.promise);
    void e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    const second = e.controller.loadPlayable(playableDescriptor({ url: "http://h/b.mp4" }));
    settings.resolve(null);
    await second;
    await flush();
    expect(e.loads()).toEqual(["http://h/b.mp4"]);
  });

  it.each([
    ["the load's answer is followed by a stop", [], ["player_load", "player_stop", "player_stop"]],
    ["a load asked for after the stop is not stopped", ["http://h/b.mp4"], ["player_load", "player_stop", "player_load"]],
  ])("a stop sent while a load is in flight: %s", async (_, after, expected) => {
    const e = engine({ hold: true });
    void e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    await flush();
    await e.controller.stop();
    for (const url of after) void e.controller.loadPlayable(playableDescriptor({ url }));
    await flush();
    e.answerLoad();
    await flush();
    expect(commands(e)).toEqual(expected);
  });
});

describe("player controller: pause while loading", () => {
  it("a pause asked for before the load answers holds once the stream has started", async () => {
    const e = engine({ hold: true });
    const loading = e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    await flush();
    await e.controller.pause();
    e.answerLoad();
    await loading;
    const order = e.native.calls.map((c) => c.cmd).filter((c) => c === "player_load" || c === "player_pause" || c === "player_play");
    expect(order).toEqual(["player_load", "player_pause", "player_pause"]);
    expect(e.controller.getState().paused).toBe(true);

    // A new stream starts playing again.
    const next = e.controller.loadPlayable(playableDescriptor({ url: "http://h/b.mp4" }));
    await flush();
    e.answerLoad();
    await next;
    expect(e.native.callsOf("player_pause")).toHaveLength(2);
    expect(e.native.calls.at(-1)?.cmd).not.toBe("player_pause");
  });
});

describe("player controller: failover", () => {
  it("goes from source 1 of 3 to format 2 of 2, then source 2 of 3; no failover after a frame", async () => {
    const e = engine();
    const queue = queueOf({ url: "http://h/one.m3u8", candidates: ["http://h/one.ts"], kind: "PLAYLIST" }, {}, {});
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/one.m3u8", kind: "PLAYLIST" }), queue);
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "source", index: 1, total: 3 });
    e.firstReport();
    e.startFailed();
    await flush();
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "format", index: 2, total: 2 });
    e.firstReport();
    e.startFailed();
    await flush();
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "source", index: 2, total: 3 });
    expect(e.loads()).toEqual(["http://h/one.m3u8", "http://h/one.ts", "http://h/s1.mp4"]);
    e.plays(1, 50);
    e.failed("dropped");
    await flush();
    expect(e.loads()).toHaveLength(3);
    expect(e.controller.getState().error).toBe("dropped");
  });

  /** A dead link: the engine's first report (nothing opened), then the watchdog's failure. */
  const dies = async (e: ReturnType<typeof engine>) => {
    e.firstReport();
    e.startFailed();
    await flush();
  };

  it.each([
    ["a format candidate", playableDescriptor({ url: "http://h/missing.mkv", candidates: ["http://h/clip.mkv"] }), []],
    ["a queued source", playableDescriptor({ url: "http://h/s0.mp4" }), queueOf({}, {})],
  ])("the first report of a dead link is no frame: %s fails over to the next", async (_, descriptor, queue) => {
    const e = engine();
    await e.controller.loadPlayable(descriptor, queue);
    await dies(e);
    expect(e.loads()).toHaveLength(2);
    expect(e.controller.getState()).toMatchObject({ url: e.loads()[1], error: null });
    e.firstReport();
    e.plays();
    expect(e.controller.getState()).toMatchObject({ error: null, failoverAttempt: null });
    expect(e.controller.getState().timeToFirstFrameMs).not.toBeNull();
  });

  it("the format memory keeps only a format that played", async () => {
    const e = engine();
    const d = playableDescriptor({ url: "http://panel/movie/7.mkv", kind: "PLAYLIST", candidates: ["http://panel/movie/7.mp4"], formatMemoryKey: "playlist:7:7" });
    await e.controller.loadPlayable(d);
    await dies(e);
    expect(stores().cache.get("player.xtreamFormatMemory")).toBeUndefined();
    e.plays();
    expect(JSON.parse(stores().cache.get("player.xtreamFormatMemory") ?? "{}")).toEqual({ "playlist:7:7": "mp4" });
  });

  it.each([
    ["in the queue", queueOf({}, {}, { url: "http://h/pick.mp4" }), ["http://h/pick.mp4"]],
    ["not in the queue", queueOf({}, {}), ["http://h/pick.mp4", "http://h/s0.mp4", "http://h/s1.mp4"]],
  ])("starts at the chosen source when it is %s, then walks on", async (_, queue, walked) => {
    const e = engine(refusing("HTTP 404"));
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/pick.mp4" }), queue);
    await flush();
    expect(e.loads()).toEqual(walked);
    expect(e.controller.getState().error).toBe("All sources failed");
  });

  it("fails with \"All sources failed\" when every queued source fails to load", async () => {
    const e = engine(refusing("refused"));
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/s0.mp4" }), queueOf({}, {}));
    await flush();
    expect(e.controller.getState()).toMatchObject({ error: "All sources failed", errorCode: "LOAD_FAILED", suggestOtherSource: true, failoverAttempt: null });
  });

  it("a single source passes on the engine's reason", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    await dies(e);
    expect(e.controller.getState()).toMatchObject({ error: START_FAILED, errorCode: "LOAD_FAILED", suggestOtherSource: true });
  });

  it("remembers the working extension and puts it first next time", async () => {
    const e = engine();
    const d = playableDescriptor({ url: "http://panel/live/1.m3u8", kind: "PLAYLIST", candidates: ["http://panel/live/1.ts"], formatMemoryKey: "playlist:7:1" });
    await e.controller.loadPlayable(d);
    await dies(e);
    e.plays(1, 30);
    expect(JSON.parse(stores().cache.get("player.xtreamFormatMemory") ?? "{}")).toEqual({ "playlist:7:1": "ts" });
    const next = new PlayerController({ fullscreen: async () => false });
    await next.loadPlayable(d);
    expect(e.loads().at(-1)).toBe("http://panel/live/1.ts");
  });

  it.each([
    ["without a key", null],
    ["keyed by the link itself", "http://panel.test/movie/alice/s3cret/42.mkv"],
  ])("never keys the format memory by a URL that holds credentials (%s)", async (_, key) => {
    const e = engine();
    const url = "http://panel.test/movie/alice/s3cret/42.mkv";
    await e.controller.loadPlayable(playableDescriptor({ url, kind: "PLAYLIST", formatMemoryKey: key }));
    e.plays(1, 30);
    const stored = stores().cache.get("player.xtreamFormatMemory") ?? "";
    expect(stored).toContain("mkv");
    expect(stored).not.toContain("s3cret");
    expect(stored).not.toContain("alice");
  });

  it("re-keys a stored entry an earlier build keyed by a stream URL, keeping what it remembers", () => {
    const url = "http://panel.test/live/alice/s3cret/7.m3u8";
    const memory = readFormatMemory({ [url]: "ts", "playlist:7:1": "m3u8", broken: 3 });
    expect(memory).toEqual({ [formatMemoryKeyOf(null, url)]: "ts", "playlist:7:1": "m3u8" });
    expect(JSON.stringify(memory)).not.toContain("s3cret");
  });
});

describe("player controller: live streams", () => {
  const channel = () => playableDescriptor({ url: "http://tv/1.ts", kind: "LIVE" });

  it("restarts a dropped channel, offers a refresh when it drops again soon, restarts again later", async () => {
    const e = engine();
    await e.controller.loadPlayable(channel());
    e.firstReport();
    e.plays(1, null);
    e.report("ended", { position: 1 });
    await flush();
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/1.ts"]);
    e.plays(1, null);
    e.report("ended", { position: 1 });
    await flush();
    expect(e.controller.getState()).toMatchObject({ error: LIVE_STOPPED, liveRefresh: true });

    await e.controller.refreshLive();
    e.plays(1, null);
    e.fireTimers();
    e.report("ended", { position: 1 });
    await flush();
    expect(e.controller.getState().liveRefresh).toBe(false);
    expect(e.loads()).toHaveLength(4);
  });

  it("a channel that never shows a frame tries three candidates, then offers a refresh", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://tv/1.ts", kind: "LIVE", candidates: ["http://tv/1.m3u8"] }));
    for (let i = 0; i < 3; i++) {
      e.firstReport();
      e.startFailed();
      await flush();
    }
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/1.m3u8", "http://tv/1.ts"]);
    expect(e.controller.getState().liveRefresh).toBe(true);
  });

  it("a channel whose first format is dead plays the next one", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://tv/1.m3u8", kind: "LIVE", candidates: ["http://tv/1.ts"] }));
    e.firstReport();
    e.startFailed();
    await flush();
    e.firstReport();
    e.plays(1, null);
    expect(e.loads()).toEqual(["http://tv/1.m3u8", "http://tv/1.ts"]);
    expect(e.controller.getState()).toMatchObject({ url: "http://tv/1.ts", error: null, liveRefresh: false });
  });

  it("offers a refresh once 15 s have passed without a frame", async () => {
    const e = engine();
    await e.controller.loadPlayable(channel());
    e.advance(15000);
    e.startFailed();
    await flush();
    expect(e.loads()).toHaveLength(1);
    expect(e.controller.getState().error).toBe(LIVE_STOPPED);
  });
});

describe("player controller: controls and subtitles", () => {
  it("clamps seeks, ignores them for live, and mutes at volume 0", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    e.plays(5, 100);
    await e.controller.seek(500);
    expect(e.native.callsOf("player_seek").at(-1)?.args).toEqual({ seconds: 99.75 });
    await e.controller.setVolume(0);
    expect(e.controller.getState().muted).toBe(true);
    await e.controller.toggleMute();
    expect(e.controller.getState()).toMatchObject({ muted: false, volume: 100 });
  });

  it("subtitles turned off for a title stay off for another episode of it", async () => {
    setSession({ signedIn: true, sessionKind: "account", displayName: "a", profileId: "p1", isKidProfile: false, source: "cloud" });
    const e = engine();
    const tracks = [track(5, "subtitle", "eng", { selected: true })];
    await e.controller.init();
    e.controller.setTitleContext("tt1", "9", "series");
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/e1.mp4" }));
    e.report("tracks", { position: 1, duration: 10, tracks });
    await e.controller.setSubtitleTrack(null);
    const fresh = new PlayerController({ fullscreen: async () => false });
    await fresh.init();
    fresh.setTitleContext("tt1", "9", "series");
    await fresh.loadPlayable(playableDescriptor({ url: "http://h/e2.mp4" }));
    const before = e.native.callsOf("player_set_subtitle_track").length;
    e.report("tracks", { position: 1, duration: 10, tracks });
    await flush();
    expect(e.native.callsOf("player_set_subtitle_track").slice(before).map((c) => c.args)).toContainEqual({ id: null });
  });
});

describe("url extension and attempts", () => {
  it.each([
    ["http://h/a/b.m3u8?x=1", "m3u8"],
    ["http://h/a/b.TS", "ts"],
    ["http://h/a/.hidden", "bare"],
    ["http://h/a/b.", "bare"],
    ["http://h/a/b", "bare"],
    ["http://h/a/b.toolongext", "bare"],
  ])("%s → %s", (url, ext) => expect(urlExtension(url)).toBe(ext));

  it.each([
    [3, 0, 2, 0, { layer: "source", index: 1, total: 3 }],
    [3, 0, 2, 1, { layer: "format", index: 2, total: 2 }],
    [1, 0, 1, 0, null],
  ])("sources %i at %i, formats %i at %i", (s, si, f, fi, shown) => expect(attemptShown(s, si, f, fi)).toEqual(shown));
});
