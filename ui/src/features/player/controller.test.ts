import { afterEach, describe, expect, it, vi } from "vitest";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { setSession } from "../../shared/session";
import { playableDescriptor, type DescriptorInput, type QueueEntry } from "../streams/sourceRules";
import { PlayerController, type ControllerDeps } from "./controller";
import { attemptShown, LIVE_STOPPED } from "./controllerState";
import { formatMemoryKeyOf, readFormatMemory, urlExtension } from "./formatMemory";

const stores = useNativeStores();
const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

/** The engine's commands answered at once; the controller's clock is the test's own, or the fake timers' one. */
function engine(fail: (url: string) => string | null = () => null, clock: "manual" | "fake timers" = "manual") {
  const native = stores().native;
  for (const cmd of ["player_play", "player_pause", "player_stop", "player_seek", "player_set_volume", "player_set_audio_delay",
    "player_set_audio_track", "player_set_subtitle_track", "player_apply_device_av", "player_apply_subtitle_style", "player_add_external_subtitle"]) {
    native.on(cmd, () => null);
  }
  native.on("player_audio_route", () => "speakers");
  native.on("player_load", ({ url }) => {
    const reason = fail(String(url));
    if (reason) throw reason;
    return null;
  });
  let now = 0;
  const timers: (() => void)[] = [];
  const manual: Partial<ControllerDeps> = { now: () => now, setTimer: (fn) => timers.push(fn), clearTimer: () => {} };
  const controller = new PlayerController({ ...(clock === "manual" ? manual : { now: () => Date.now() }), fullscreen: async () => false });
  return {
    controller,
    native,
    advance: (ms: number) => (now += ms),
    fireTimers: () => timers.splice(0).forEach((f) => f()),
    emit: (payload: Record<string, unknown>) => native.emit("brivanta://player", payload),
    loads: () => native.callsOf("player_load").map((c) => c.args?.url),
  };
}

const queueOf = (...entries: Partial<QueueEntry>[]): QueueEntry[] =>
  entries.map((e, i) => ({ id: `s${i}`, url: `http://h/s${i}.mp4`, title: "", provider: "p", kind: "ADDON", ...e }));

describe("player controller: engine events", () => {
  it("reads the engine's \"loaded\" event and the tracks' \"type\" key", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    e.emit({ event: "loaded", position: 0, duration: null, buffering: true, paused: false, error: null, code: null, httpStatus: null, suggestOtherSource: null, tracks: null });
    expect(e.controller.getState()).toMatchObject({ buffering: true, paused: false, error: null, duration: 0 });
    e.emit({
      event: "tracks", position: 0.2, duration: 100, buffering: false, paused: false, error: null, code: null, httpStatus: null, suggestOtherSource: null,
      tracks: [
        { id: 1, type: "audio", title: null, lang: "eng", codec: "aac", selected: true, forced: false },
        { id: 2, type: "audio", title: null, lang: "deu", codec: "ac3", selected: false, forced: false },
        { id: 3, type: "subtitle", title: "Full", lang: "eng", codec: "subrip", selected: false, forced: false },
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
    e.emit({ event: "position", position: 3, duration: 100, buffering: false, paused: false, tracks: null });
    e.emit({ event: "error", error: "HTTP 403", code: "LOAD_FAILED", suggestOtherSource: false });
    expect(e.controller.getState()).toMatchObject({ error: "HTTP 403", errorCode: "LOAD_FAILED", suggestOtherSource: false, paused: true });
    expect(e.loads()).toEqual(["http://h/a.mp4"]);
  });
});

describe("player controller: the next item starts clean", () => {
  /** An episode played to its end: 0:30 / 0:30, its first frame seen. */
  async function playedToTheEnd() {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/e1.mp4" }));
    e.emit({ event: "position", position: 30, duration: 30, buffering: false, paused: false, tracks: null });
    e.emit({ event: "ended", position: 30, duration: 30, buffering: false, paused: true, tracks: null });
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

  /**
   * The engine as native answers: each load sends its numbered "loaded" first, then its answer,
   * when the test lets it (`answerLoad`); the controller runs on the fake timers' clock.
   */
  function numberedEngine() {
    vi.useFakeTimers();
    const e = engine(() => null, "fake timers");
    let generation = 0;
    const waiting: (() => void)[] = [];
    e.native.on("player_load", () => new Promise<null>((answer) => waiting.push(() => answer(null))));
    const answerLoad = async () => {
      const next = waiting.shift();
      if (!next) throw new Error("no load is waiting for its answer");
      e.emit({ event: "loaded", position: 0, duration: null, buffering: true, paused: false, generation: ++generation });
      next();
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
    const e = numberedEngine();
    await e.load("http://h/e1.mp4");
    await e.answerLoad();
    e.emit({ event: "position", position: 1790, duration: 1800, buffering: false, paused: false, generation: 1 });
    e.emit({ event: "ended", position: 1800, duration: 1800, buffering: false, paused: false, generation: 1 });
    expect(e.controller.getState()).toMatchObject({ position: 1800, duration: 1800, ended: true });
    return e;
  }

  const late = {
    position: { event: "position", position: 1800, duration: null, buffering: true, paused: false },
    duration: { event: "buffering", position: 0, duration: 1800, buffering: true, paused: false },
    end: { event: "ended", position: 1800, duration: 1800, buffering: true, paused: true },
    "first frame": { event: "tracks", position: 1800, duration: 1800, buffering: false, paused: false, tracks: [] },
  };
  type Moment = "after the stop" | "while episode 2 loads" | "after episode 2 loaded";
  const moments: Moment[] = ["after the stop", "while episode 2 loads", "after episode 2 loaded"];
  const cases = moments.flatMap((moment) => Object.entries(late).map(([kind, event]) => [kind, moment, event] as const));

  it.each(cases)("episode 1's late %s %s does not reach episode 2, whose own events do", async (_, moment, event) => {
    const e = await episodePlayedToTheEnd();
    const arrives = () => e.emit({ ...event, generation: 1 });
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
    e.emit({ event: "position", position: 0.4, duration: 1500, buffering: false, paused: false, generation: 2 });
    expect(e.controller.getState()).toMatchObject({ position: 0.4, duration: 1500, ended: false, buffering: false, timeToFirstFrameMs: 1500 });
    e.emit({ event: "ended", position: 1500, duration: 1500, buffering: false, paused: false, generation: 2 });
    expect(e.controller.getState().ended).toBe(true);
  });

  it("a format candidate given up cannot fail the next one, whose own failure moves on", async () => {
    const e = numberedEngine();
    await e.load("http://panel/live/1.m3u8", { kind: "PLAYLIST", candidates: ["http://panel/live/1.ts", "http://panel/live/1.mkv"] });
    await e.answerLoad();
    e.emit({ event: "error", error: "bad", code: "LOAD_FAILED", generation: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(e.loads()).toEqual(["http://panel/live/1.m3u8", "http://panel/live/1.ts"]);
    // The first candidate's failure, reported twice, and its last position.
    e.emit({ event: "error", error: "bad", code: "LOAD_FAILED", generation: 1 });
    await e.answerLoad();
    e.emit({ event: "error", error: "bad", code: "LOAD_FAILED", generation: 1 });
    e.emit({ event: "position", position: 4, duration: 10, buffering: false, paused: false, generation: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(e.loads()).toHaveLength(2);
    expect(e.controller.getState()).toMatchObject({ url: "http://panel/live/1.ts", error: null, position: 0, timeToFirstFrameMs: null });
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "format", index: 2, total: 3 });

    e.emit({ event: "error", error: "bad", code: "LOAD_FAILED", generation: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(e.loads()).toEqual(["http://panel/live/1.m3u8", "http://panel/live/1.ts", "http://panel/live/1.mkv"]);
  });

  it("sends one load at a time, and none for an item replaced while it waited", async () => {
    const e = numberedEngine();
    await e.load("http://tv/1.ts");
    await e.load("http://tv/2.ts");
    await e.load("http://tv/3.ts");
    expect(e.loads()).toEqual(["http://tv/1.ts"]);
    expect(e.controller.getState().url).toBe("http://tv/3.ts");
    await e.answerLoad();
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/3.ts"]);
    // Channel 1's reports (engine load 1) are not channel 3's.
    e.emit({ event: "position", position: 5, duration: null, buffering: false, paused: false, generation: 1 });
    expect(e.controller.getState()).toMatchObject({ position: 0, timeToFirstFrameMs: null });
    await e.answerLoad();
    e.emit({ event: "position", position: 1, duration: null, buffering: false, paused: false, generation: 2 });
    expect(e.controller.getState()).toMatchObject({ url: "http://tv/3.ts", position: 1 });
    expect(e.controller.getState().timeToFirstFrameMs).not.toBeNull();
  });

  it("sends a channel asked for again twice while its load waits only once more", async () => {
    const e = numberedEngine();
    await e.load("http://tv/1.ts", { kind: "LIVE" });
    void e.controller.refreshLive();
    void e.controller.refreshLive();
    await vi.advanceTimersByTimeAsync(0);
    await e.answerLoad();
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/1.ts"]);
    e.emit({ event: "position", position: 2, duration: null, buffering: false, paused: false, generation: 1 });
    expect(e.controller.getState().position).toBe(0);
    await e.answerLoad();
    e.emit({ event: "position", position: 2, duration: null, buffering: false, paused: false, generation: 2 });
    expect(e.controller.getState().position).toBe(2);
  });
});

describe("player controller: pause while loading", () => {
  it("a pause asked for before the load answers holds once the stream has started", async () => {
    const e = engine();
    let answer: () => void = () => {};
    e.native.on("player_load", () => new Promise<null>((r) => (answer = () => r(null))));
    const loading = e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    await flush();
    await e.controller.pause();
    answer();
    await loading;
    const order = e.native.calls.map((c) => c.cmd).filter((c) => c === "player_load" || c === "player_pause" || c === "player_play");
    expect(order).toEqual(["player_load", "player_pause", "player_pause"]);
    expect(e.controller.getState().paused).toBe(true);

    // A new stream starts playing again.
    e.native.on("player_load", () => null);
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/b.mp4" }));
    expect(e.native.callsOf("player_pause")).toHaveLength(2);
    expect(e.native.calls.at(-1)?.cmd).not.toBe("player_pause");
  });
});

describe("player controller: failover", () => {
  it("goes from source 1 of 3 to format 2 of 2, then source 2 of 3; no failover after a frame", async () => {
    const e = engine();
    const attempts: unknown[] = [];
    e.controller.subscribe((s) => attempts.push(s.failoverAttempt));
    const queue = queueOf({ url: "http://h/one.m3u8", candidates: ["http://h/one.ts"], kind: "PLAYLIST" }, {}, {});
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/one.m3u8", kind: "PLAYLIST" }), queue);
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "source", index: 1, total: 3 });
    e.emit({ event: "error", error: "bad", code: "LOAD_FAILED" });
    await flush();
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "format", index: 2, total: 2 });
    e.emit({ event: "error", error: "bad", code: "LOAD_FAILED" });
    await flush();
    expect(e.controller.getState().failoverAttempt).toEqual({ layer: "source", index: 2, total: 3 });
    expect(e.loads()).toEqual(["http://h/one.m3u8", "http://h/one.ts", "http://h/s1.mp4"]);
    e.emit({ event: "position", position: 1, duration: 50, buffering: false });
    e.emit({ event: "error", error: "dropped", code: "LOAD_FAILED" });
    await flush();
    expect(e.loads()).toHaveLength(3);
    expect(e.controller.getState().error).toBe("dropped");
  });

  it("fails with \"All sources failed\" when every queued source fails to load", async () => {
    const e = engine(() => "refused");
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/s0.mp4" }), queueOf({}, {}));
    await flush();
    expect(e.controller.getState()).toMatchObject({ error: "All sources failed", errorCode: "LOAD_FAILED", suggestOtherSource: true, failoverAttempt: null });
  });

  it("a single source passes on the engine's reason", async () => {
    const e = engine(() => "HTTP 404");
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    await flush();
    expect(e.controller.getState().error).toBe("HTTP 404");
  });

  it("remembers the working extension and puts it first next time", async () => {
    const e = engine();
    const d = playableDescriptor({ url: "http://panel/live/1.m3u8", kind: "PLAYLIST", candidates: ["http://panel/live/1.ts"], formatMemoryKey: "playlist:7:1" });
    await e.controller.loadPlayable(d);
    e.emit({ event: "error", error: "bad" });
    await flush();
    e.emit({ event: "position", position: 1, duration: 30, buffering: false });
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
    e.emit({ event: "position", position: 1, duration: 30, buffering: false });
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
  it("restarts a dropped channel, offers a refresh when it drops again soon, restarts again later", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://tv/1.ts", kind: "LIVE" }));
    e.emit({ event: "position", position: 1, duration: 0, buffering: false });
    e.emit({ event: "ended" });
    await flush();
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/1.ts"]);
    e.emit({ event: "position", position: 1, buffering: false });
    e.emit({ event: "ended" });
    await flush();
    expect(e.controller.getState()).toMatchObject({ error: LIVE_STOPPED, liveRefresh: true });

    await e.controller.refreshLive();
    e.emit({ event: "position", position: 1, buffering: false });
    e.fireTimers();
    e.emit({ event: "ended" });
    await flush();
    expect(e.controller.getState().liveRefresh).toBe(false);
    expect(e.loads()).toHaveLength(4);
  });

  it("a channel that never shows a frame tries three candidates, then offers a refresh", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://tv/1.ts", kind: "LIVE", candidates: ["http://tv/1.m3u8"] }));
    for (let i = 0; i < 3; i++) {
      e.emit({ event: "error", error: "timeout" });
      await flush();
    }
    expect(e.loads()).toEqual(["http://tv/1.ts", "http://tv/1.m3u8", "http://tv/1.ts"]);
    expect(e.controller.getState().liveRefresh).toBe(true);
  });

  it("offers a refresh once 15 s have passed without a frame", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://tv/1.ts", kind: "LIVE" }));
    e.advance(15000);
    e.emit({ event: "error", error: "timeout" });
    await flush();
    expect(e.loads()).toHaveLength(1);
    expect(e.controller.getState().error).toBe(LIVE_STOPPED);
  });
});

describe("player controller: controls and subtitles", () => {
  it("clamps seeks, ignores them for live, and mutes at volume 0", async () => {
    const e = engine();
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" }));
    e.emit({ event: "position", position: 5, duration: 100, buffering: false });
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
    const tracks = [{ id: 5, type: "subtitle", title: null, lang: "eng", codec: null, selected: true, forced: false }];
    await e.controller.init();
    e.controller.setTitleContext("tt1", "9", "series");
    await e.controller.loadPlayable(playableDescriptor({ url: "http://h/e1.mp4" }));
    e.emit({ event: "tracks", position: 1, duration: 10, buffering: false, tracks });
    await e.controller.setSubtitleTrack(null);
    const fresh = new PlayerController({ fullscreen: async () => false });
    await fresh.init();
    fresh.setTitleContext("tt1", "9", "series");
    await fresh.loadPlayable(playableDescriptor({ url: "http://h/e2.mp4" }));
    const before = e.native.callsOf("player_set_subtitle_track").length;
    e.emit({ event: "tracks", position: 1, duration: 10, buffering: false, tracks });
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
