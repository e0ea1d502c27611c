import { describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../shared/testing/memoryStorage";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { ProgressPost } from "../browse/homeFeed";
import type { LastLinkPut } from "../streams/streams";
import { INITIAL_STATE, type ControllerState } from "./controllerState";
import { nextEpisodeOf } from "./nextEpisode";
import { ProgressReporter, playsSteadily, rememberLastLink } from "./playbackReports";
import {
  clockText,
  hintLine,
  leavingPercent,
  nextEpisodePath,
  nowPlayingView,
  playbackStash,
  playerHeading,
  readPlayerParams,
  resumeStep,
  resumeTarget,
  stashReturnPath,
  statusLine,
  trackLabel,
} from "./playerRoute";
import { urlDigest } from "./urlHash";

const stores = useNativeStores();

const title = { tmdb: "42", imdb: "tt42", series: true, season: 1, episode: 3, live: false };

describe("progress reports", () => {
  it("posts start once, then toggles, seeks, stop and leaving as the screen does", () => {
    const post = vi.fn(async (_post: ProgressPost) => {});
    const r = new ProgressReporter(title, post);
    r.observe({ position: 0.4, duration: 100 });
    r.observe({ position: 0.6, duration: 100 });
    r.observe({ position: 5, duration: 100 });
    r.toggled(false, { position: 20, duration: 100 });
    r.toggled(true, { position: 20, duration: 100 });
    r.seeked(50, 100);
    r.stopped({ position: 60, duration: 100 });
    r.left({ position: 0, duration: 0 });
    expect(post.mock.calls.map((c) => [c[0].progress, c[0].action])).toEqual([
      [1, "start"],
      [20, "pause"],
      [20, "start"],
      [50, "pause"],
      [60, "stop"],
      [60, "pause"],
    ]);
    expect(post.mock.calls[0][0]).toMatchObject({ mediaType: "series", tmdb: "42", imdb: "tt42", season: 1, episode: 3 });
  });

  // A post of 0 would remove the title's resume point and its Continue Watching entry.
  it.each([
    ["Play / Pause", (r: ProgressReporter) => r.toggled(true, { position: 0, duration: 0 })],
    ["Pause", (r: ProgressReporter) => r.toggled(false, { position: 0, duration: 0 })],
    ["Stop", (r: ProgressReporter) => r.stopped({ position: 0, duration: 0 })],
    ["a seek", (r: ProgressReporter) => r.seeked(30, 0)],
    ["leaving", (r: ProgressReporter) => r.left({ position: 0, duration: 0 })],
  ])("%s posts nothing while the duration is unknown", (_, act) => {
    const post = vi.fn(async (_post: ProgressPost) => {});
    act(new ProgressReporter(title, post));
    expect(post).not.toHaveBeenCalled();
  });

  it("never posts for live or without a tmdb id", () => {
    const post = vi.fn(async (_post: ProgressPost) => {});
    new ProgressReporter({ ...title, live: true }, post).observe({ position: 5, duration: 100 });
    new ProgressReporter({ ...title, tmdb: null }, post).stopped({ position: 5, duration: 100 });
    expect(post).not.toHaveBeenCalled();
  });

  it.each([
    [10, 0.4, 0],
    [1, 0.9, 0],
    [100, 50, 50],
    [100, 120, 100],
  ])("leaving at duration %s position %s is %s%%", (duration, position, pct) => {
    expect(leavingPercent(position, duration)).toBe(pct);
  });
});

describe("resume seek", () => {
  it.each([
    // start, resumePct, duration → target
    [0.3, null, 600, null],
    [120, null, 600, 120],
    [null, 95, 2400, 2280],
    [null, 99.9, 2400, 2370],
    [700, 50, 600, 300],
  ])("start %s pct %s of %s s → %s", (start, pct, duration, target) => {
    expect(resumeTarget(start, pct, duration)).toBe(target);
  });

  it.each([
    [610, 600, 700, { kind: "done" }],
    [610, 0, 700, { kind: "seek", to: 610 }],
    [610, 300, 700, { kind: "wait" }],
    [null, 0, 700, { kind: "done" }],
    [699.9, 0.5, 700, { kind: "seek", to: 699 }],
  ])("target %s at %s of %s", (target, position, duration, step) => {
    expect(resumeStep(target, position, duration)).toEqual(step);
  });
});

describe("last link and steady play", () => {
  const steady: ControllerState = { ...INITIAL_STATE, url: "http://h/a", paused: false, position: 2, duration: 100, timeToFirstFrameMs: 300 };

  it.each([
    [{}, false, true],
    [{ paused: true }, false, false],
    [{ buffering: true }, false, false],
    [{ timeToFirstFrameMs: null }, false, false],
    [{ isLive: true }, false, false],
    [{ position: 0.9 }, false, false],
    [{}, true, false],
  ])("%j with a seek pending %s plays steadily: %s", (over, seekPending, expected) => {
    expect(playsSteadily({ ...steady, ...over }, seekPending)).toBe(expected);
  });

  it("stores the playing source with the lane, id and fingerprint; refuses non-web links", async () => {
    const put = vi.fn(async (_put: LastLinkPut) => null);
    const source = { url: "http://panel/live/1.ts", headers: {}, kind: "PLAYLIST", candidates: [], title: null };
    expect(await rememberLastLink(title, source, null, "Show", put)).toBe(true);
    expect(put).toHaveBeenCalledWith({
      type: "tv", tmdb: "42", imdb: "tt42", season: 1, episode: 3, fingerprint: "best||0|0|playlist>addon|",
      url: "http://panel/live/1.ts", headers: null, candidates: [], provider: "playlist", lane: "playlist", title: "Show", id: "http://panel/live/1.ts",
    });
    expect(await rememberLastLink(title, { ...source, url: "file:///x" }, null, "Show", put)).toBe(false);
    expect(put).toHaveBeenCalledTimes(1);
    stores();
  });
});

describe("route and texts", () => {
  it("reads the parameters with their defaults; unreadable JSON counts as none", () => {
    const p = readPlayerParams(new URLSearchParams("type=series&headers=%7Bbad&candidates=%5B%22%22%2C%22http%3A%2F%2Fx%22%5D"));
    expect(p).toMatchObject({ title: "Playback", series: true, season: 1, episode: 1, headers: null, candidates: ["http://x"], early: false });
    expect(playerHeading({ ...p, title: "Show", season: 2, episode: 5 })).toBe("Show · S2 E5");
  });

  it("moves to the next episode with the early marker and without this episode's link", () => {
    const path = nextEpisodePath(new URLSearchParams("url=http%3A%2F%2Fh&title=Show&itemId=tmdb%3Atv%3A1&start=30&resumePct=20&kind=ADDON&season=1&episode=10&type=series"), 2, 1);
    const q = new URLSearchParams(path.slice("/player?".length));
    expect([...q.keys()].sort()).toEqual(["early", "episode", "itemId", "season", "title", "type"]);
    expect([q.get("season"), q.get("episode"), q.get("early")]).toEqual(["2", "1", "1"]);
  });

  it("the next episode crosses into the next season after the last one", () => {
    const ep = (n: number) => ({ episodeNumber: n }) as never;
    const seasons = [
      { seasonNumber: 1, name: "S1", episodeCount: 10, poster: null, episodes: Array.from({ length: 10 }, (_, i) => ep(i + 1)) },
      { seasonNumber: 2, name: "S2", episodeCount: 8, poster: null, episodes: [] },
    ];
    expect(nextEpisodeOf(seasons, 1, 10)).toEqual({ season: 2, episode: 1 });
    expect(nextEpisodeOf(seasons, 1, 4)).toEqual({ season: 1, episode: 5 });
    expect(nextEpisodeOf(seasons.slice(0, 1), 1, 10)).toBeNull();
  });

  it("the playback stash never holds the stream URL or its headers", () => {
    vi.stubGlobal("sessionStorage", new MemoryStorage());
    const url = "http://panel.test/movie/alice/s3cret/42.mkv";
    const current = new URLSearchParams({ url, title: "Film", itemId: "tmdb:movie:42", headers: JSON.stringify({ Authorization: "Bearer t0k" }) });
    playbackStash.write({ returnPath: stashReturnPath(current, url), title: "Film", itemId: "tmdb:movie:42" });
    const raw = sessionStorage.getItem("brivanta.home.playbackStash") ?? "";
    expect(raw).toContain("Film");
    expect(raw).not.toContain("s3cret");
    expect(raw).not.toContain("t0k");
    const back = readPlayerParams(new URLSearchParams((playbackStash.read()?.returnPath ?? "").split("?")[1]));
    expect(back).toMatchObject({ url: null, title: "Film", itemId: "tmdb:movie:42", resume: urlDigest(url) });
  });

  it.each([
    [{ buffering: true, attempt: { layer: "source", index: 2, total: 3 }, debrid: true, finding: true }, "Trying source 2/3…"],
    [{ buffering: true, attempt: null, debrid: true, finding: true }, "Resolving Debrid…"],
    [{ buffering: true, attempt: null, debrid: false, finding: true }, "Finding a source…"],
    [{ buffering: true, attempt: null, debrid: false, finding: false }, "Buffering…"],
    [{ buffering: false, attempt: null, debrid: false, finding: false }, null],
  ] as const)("status %j", (s, text) => {
    expect(statusLine(s as never)).toBe(text);
  });

  it("labels tracks and times", () => {
    expect(trackLabel({ id: 2, type: "subtitle", title: "Signs", lang: "eng", codec: "ass", selected: false, forced: true })).toBe("eng · Signs · ass · Forced");
    expect(trackLabel({ id: 4, type: "audio", title: null, lang: null, codec: null, selected: false, forced: false })).toBe("Audio 4");
    expect(trackLabel({ id: 5, type: "subtitle", title: null, lang: null, codec: null, selected: false, forced: false })).toBe("Sub 5");
    expect(clockText(3725)).toBe("1:02:05");
    expect(clockText(65)).toBe("1:05");
    expect([clockText(-3), clockText(Number.NaN), clockText(null)]).toEqual(["0:00", "0:00", "0:00"]);
    expect(hintLine(true, null)).toBe("F fullscreen · Esc exit · Space · M · [/] audio · c/v sub");
    expect(hintLine(false, 65)).toBe("F fullscreen · Esc exit · Space · ←/→ · M · [/] audio · c/v sub · Resume 1:05");
  });
});

describe("now-playing bar", () => {
  const stash = { returnPath: "/player?title=Film&resume=u%3A1", title: "Film", itemId: "tmdb:movie:42" };
  const playing = { url: "http://h/film.mkv", ended: false, isLive: false, position: 90, duration: 3600 };
  it.each([
    ["a paused stream with its stash shows", stash, playing, true, false],
    ["no stash: nothing", null, playing, false, false],
    ["the player holds no url: the stash goes", stash, { ...playing, url: null }, false, true],
    ["the stream ended: the stash goes", stash, { ...playing, ended: true }, false, true],
    ["a live channel never shows", stash, { ...playing, isLive: true }, false, false],
  ])("%s", (_, s, state, show, drop) => {
    const view = nowPlayingView(s, state);
    expect([view.show, view.dropStash]).toEqual([show, drop]);
  });
  it("shows the position over the duration", () => {
    const view = nowPlayingView(stash, playing);
    expect(view.time).toBe("1:30 / 1:00:00");
    expect(view.fraction).toBeCloseTo(0.025);
    expect(nowPlayingView(stash, { ...playing, duration: 0 }).fraction).toBe(0);
  });
});
