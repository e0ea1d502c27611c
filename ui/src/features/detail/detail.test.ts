import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SeasonRecord } from "../browse/catalog";
import { setDataMode } from "../../shared/dataMode";
import { setSession } from "../../shared/session";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { deferred } from "../../shared/testing/deferred";
import { resetWatchState } from "../browse/watchState";
import { toggleWatched, toggleWatchlist } from "../browse/homeFeed";
import { rebindProfile } from "../account/rebindProfile";
import { loadDetail, loadRecommendations, mergeProgress, usableTrailers, type DetailRecord } from "./detailStore";
import { resumeParams } from "../streams/playbackStart";
import { episodeProgressOf, minutesLeft, playLabel, playRuntimeOf, resumeTarget } from "./resume";

function season(n: number, episodes: number[]): SeasonRecord {
  return {
    seasonNumber: n,
    name: `Season ${n}`,
    episodeCount: episodes.length,
    poster: null,
    episodes: episodes.map((e) => ({ episodeNumber: e, name: `E${e}`, overview: null, still: null, runtimeMinutes: 40, airDate: null })),
  };
}

describe("resume target", () => {
  const seasons = [season(2, [1, 2]), season(1, [1, 2, 3])];

  it.each<[string, "movie" | "series", object, object | null, SeasonRecord[], string[], object]>([
    ["a movie at 40 % resumes", "movie", { progress: 40 }, null, [], [], { season: 1, episode: 1, kind: "resume", showProgressBar: true }],
    ["a movie at 95 % plays", "movie", { progress: 95 }, null, [], [], { kind: "movie", showProgressBar: false }],
    ["a card's season and episode without progress play that episode", "series", {}, { season: 2, episode: 5 }, seasons, [], { season: 2, episode: 5, kind: "play" }],
    ["a resumable episode resumes", "series", { progress: 30, season: 1, episode: 2 }, null, seasons, [], { season: 1, episode: 2, kind: "resume" }],
    ["a finished episode goes to the next one", "series", { progress: 95, season: 1, episode: 2 }, null, seasons, [], { season: 1, episode: 3, kind: "next" }],
    ["the last episode of a season goes to the next season", "series", { progress: 95, season: 1, episode: 3 }, null, seasons, [], { season: 2, episode: 1, kind: "next" }],
    ["the very last episode falls to the lowest season's first", "series", { progress: 95, season: 2, episode: 2 }, null, seasons, [], { season: 1, episode: 1, kind: "first_unwatched" }],
    ["without history, the first unwatched episode", "series", {}, null, seasons, ["1:1", "1:2"], { season: 1, episode: 3, kind: "first_unwatched" }],
    ["everything watched: the lowest season's first", "series", {}, null, [season(1, [1])], ["1:1"], { season: 1, episode: 1, kind: "first" }],
    ["no seasons at all", "series", {}, null, [], [], { season: 1, episode: 1, kind: "first" }],
  ])("%s", (_, type, record, nav, list, watched, expected) => {
    expect(resumeTarget(type, record, nav, list, new Set(watched))).toMatchObject(expected);
  });

  it("labels, episode progress and minutes left", () => {
    expect([playLabel("series", false, 2, 5), playLabel("series", true, 1, 12), playLabel("movie", true, 1, 1)]).toEqual([
      "Play S02E05",
      "Resume S01E12",
      "Resume",
    ]);
    const record = { progress: 50, season: 1, episode: 1, episodeProgress: [{ season: 1, episode: 2, progress: 25 }] };
    expect([episodeProgressOf("series", record, 1, 2), episodeProgressOf("series", record, 1, 1), episodeProgressOf("series", record, 1, 3)]).toEqual([25, 50, null]);
    expect([minutesLeft(40, 25), minutesLeft(0, 25), minutesLeft(40, null), minutesLeft(1, 90)]).toEqual([30, null, null, null]);
  });
});

describe("the runtime a Play resumes against", () => {
  const withRuntimes = (runtimes: (number | null)[]): SeasonRecord => ({
    ...season(1, runtimes.map((_, i) => i + 1)),
    episodes: runtimes.map((r, i) => ({ episodeNumber: i + 1, name: `E${i + 1}`, overview: null, still: null, runtimeMinutes: r, airDate: null })),
  });
  const series = { runtimeMinutes: 60, seasons: [withRuntimes([42, null, 0])] };

  it.each<[string, "movie" | "series", object, number, number, number | null]>([
    ["a listed episode: its own", "series", series, 1, 1, 42],
    ["an episode without a runtime: the title's", "series", series, 1, 2, 60],
    ["an episode of runtime 0: the title's", "series", series, 1, 3, 60],
    ["an episode its season does not list: the title's", "series", series, 2, 1, 60],
    ["a movie: the title's", "movie", { runtimeMinutes: 95, seasons: [] }, 1, 1, 95],
    ["neither: none", "series", { runtimeMinutes: null, seasons: [] }, 1, 1, null],
  ])("%s", (_, type, record, s, e, expected) => {
    expect(playRuntimeOf(type, record, s, e)).toBe(expected);
  });

  it("resumes a 42-minute episode at 80 % inside the episode, not past its end", () => {
    expect(resumeParams(80, playRuntimeOf("series", series, 1, 1))).toEqual({ resumePct: "80", start: "2016" });
  });
});

describe("detail records", () => {
  it("keeps trailers with a video id and names them", () => {
    expect(
      usableTrailers([
        { id: "dQw4w9WgXcQ", name: "  Official  ", kind: "Teaser" },
        { id: "abc123", name: "", kind: "" },
        { id: "short", name: "x" },
        { id: "bad id here!", name: "x" },
        { id: "javascript:1", name: "x" },
      ]),
    ).toEqual([
      { id: "dQw4w9WgXcQ", name: "Official", kind: "Teaser" },
      { id: "abc123", name: "Trailer", kind: "Trailer" },
    ]);
  });

  it("merges Continue Watching progress: unknown keeps, none removes, found replaces", () => {
    const record = { id: "x", progress: 40, season: 1, episode: 2, episodeProgress: [{ season: 1, episode: 2, progress: 40 }] } as DetailRecord;
    expect(mergeProgress(record, "unknown")).toBe(record);
    expect(mergeProgress(record, "none")).toEqual({ id: "x" });
    expect(mergeProgress(record, { progress: 10, season: 2, episode: 1, episodeProgress: [] })).toEqual({ id: "x", progress: 10, season: 2, episode: 1 });
  });
});

describe("loading a title", () => {
  let native: FakeBridge;
  let cache: Map<string, string>;
  const series = { id: "tmdb:tv:1", title: "Show", type: "series", seasons: [season(1, [1])], trailers: [], genres: [], casts: [] };
  const card = { id: "tmdb:movie:9", title: "Film", type: "movie", tmdb: "9", imdb: null, poster: null, backdrop: null, year: 2020, overview: "" };

  beforeEach(() => {
    native = new FakeBridge();
    cache = new Map();
    native
      .on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p1" }))
      .on("cache_read", ({ key }) => cache.get(String(key)) ?? null)
      .on("cache_write", ({ key, value }) => {
        cache.set(String(key), String(value));
        return null;
      })
      .on("home_fetch_hero", () => {
        throw "no hero";
      })
      .on("home_fetch", () => ({
        rows: [{ id: "system:continue_watching", title: "CW", items: [{ id: "tmdb:tv:1", type: "series", progress: 30, season: 1, episode: 1 }] }],
        partial: false,
      }));
    vi.stubGlobal("__BRIVANTA__", native);
    resetWatchState();
    setSession(null);
  });

  afterEach(() => vi.unstubAllGlobals());

  it("fetches, merges Continue Watching and caches; the next load answers from the cache", async () => {
    native.on("detail_fetch", () => series);
    const first = await loadDetail("tmdb:tv:1");
    expect([first?.title, first?.progress, first?.season]).toEqual(["Show", 30, 1]);
    expect(JSON.parse(cache.get("detail.v3.tmdb_tv_1")!).progress).toBe(30);
    native.on("detail_fetch", () => new Promise(() => {}));
    expect((await loadDetail("tmdb:tv:1"))?.title).toBe("Show");
  });

  it("a cached series without seasons is fetched first, and still shown when the fetch fails", async () => {
    cache.set("detail.v3.tmdb_tv_1", JSON.stringify({ ...series, title: "Cached", seasons: [] }));
    native.on("detail_fetch", () => ({ ...series, title: "Fresh" }));
    expect((await loadDetail("tmdb:tv:1"))?.title).toBe("Fresh");
    cache.set("detail.v3.tmdb_tv_1", JSON.stringify({ ...series, title: "Cached", seasons: [] }));
    native.on("detail_fetch", () => {
      throw "offline";
    });
    expect((await loadDetail("tmdb:tv:1"))?.title).toBe("Cached");
  });

  it("without a cache entry a failed fetch falls back to the home rows, else its error stands", async () => {
    native.on("detail_fetch", () => {
      throw "TMDB key missing — cannot load Detail";
    });
    expect((await loadDetail("tmdb:tv:1"))?.id).toBe("tmdb:tv:1");
    await expect(loadDetail("tmdb:movie:404")).rejects.toBe("TMDB key missing — cannot load Detail");
  });

  it("a guest session takes the watchlist state from the guest library", async () => {
    native.on("auth_get_status", () => ({ signedIn: false, sessionKind: "guest", profileId: "guest_kid" }));
    native.on("guest_library_get", () => ({ watchlist: [], watched: [] }));
    native.on("detail_fetch", () => ({ ...series, inWatchlist: true, watchlistId: "w" }));
    const record = await loadDetail("tmdb:tv:1");
    expect([record?.inWatchlist, "watchlistId" in (record ?? {})]).toEqual([false, false]);
  });

  it("a fetch made for one profile writes nothing into the cache once another profile is in use", async () => {
    setSession({ signedIn: true, sessionKind: "account", profileId: "p1" } as never);
    const cachedEntry = JSON.stringify({ ...series, title: "Cached" });
    cache.set("detail.v3.tmdb_tv_1", cachedEntry);
    const late = deferred<unknown>();
    native.on("detail_fetch", () => late.promise);
    expect((await loadDetail("tmdb:tv:1"))?.title).toBe("Cached");
    // The profile changes while the background fetch is on its way; the cache is emptied.
    native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p2" }));
    setSession({ signedIn: true, sessionKind: "account", profileId: "p2" } as never);
    cache.clear();
    late.resolve({ ...series, title: "For p1", inWatchlist: true, watchlistId: "w1" });
    // The background fetch ends after it has asked the new profile's Home for progress.
    await vi.waitFor(() => expect(native.callsOf("home_fetch").length).toBeGreaterThan(1));
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    expect(cache.has("detail.v3.tmdb_tv_1")).toBe(false);
  });

  it.each([
    ["a watchlist toggle", () => toggleWatchlist({ ...card, inWatchlist: false } as never, true)],
    ["a watched mark", () => toggleWatched(card as never, null, null, false)],
  ])("a first fetch that %s from a card overtakes writes nothing into the entry it had none of", async (_, toggle) => {
    const late = deferred<unknown>();
    native
      .on("detail_fetch", () => late.promise)
      .on("watchlist_toggle", () => ({ inWatchlist: true, watchlistId: "w-9" }))
      .on("watched_toggle", () => [{ id: "tmdb:movie:9", season: null, episode: null }]);
    const loading = loadDetail("tmdb:movie:9");
    await vi.waitFor(() => expect(native.callsOf("detail_fetch")).toHaveLength(1));
    await toggle();
    late.resolve({ ...card, inWatchlist: false, watchlistId: null, trailers: [], genres: [], casts: [], seasons: [] });
    expect((await loading)?.title).toBe("Film");
    expect(cache.has("detail.v3.tmdb_movie_9")).toBe(false);
  });

  it.each([
    ["a watchlist addition", false, () => toggleWatchlist({ ...card, inWatchlist: false } as never, true), true],
    ["a watched mark", true, () => toggleWatched(card as never, null, null, false), false],
  ])("%s from a card also changes the entry of the id the title was opened with", async (_, before, toggle, after) => {
    native
      .on("detail_fetch", () => ({ ...card, inWatchlist: before, watchlistId: before ? "w-9" : null, trailers: [], genres: [], casts: [], seasons: [] }))
      .on("watchlist_toggle", () => ({ inWatchlist: true, watchlistId: "w-9" }))
      .on("watched_toggle", () => [{ id: "tmdb:movie:9", season: null, episode: null }]);
    // an add-on card's IMDb id, whose record answers with its TMDB id
    expect((await loadDetail("imdb:tt0000009"))?.inWatchlist).toBe(before);
    await toggle();
    expect(JSON.parse(cache.get("detail.v3.imdb_tt0000009")!).inWatchlist).toBe(after);
  });

  it("a fetch for the leaving profile that lands while a switch empties its caches writes nothing back", async () => {
    setSession({ signedIn: true, sessionKind: "account", profileId: "p1" } as never);
    cache.set("detail.v3.tmdb_tv_1", JSON.stringify({ ...series, title: "Cached" }));
    const late = deferred<unknown>();
    native.on("detail_fetch", () => late.promise);
    expect((await loadDetail("tmdb:tv:1"))?.title).toBe("Cached");
    // The profile choice empties the leaving profile's caches before the page learns the next
    // profile, as native's cache clear answers; the background fetch lands meanwhile.
    const cleared = deferred<null>();
    native.on("cache_clear", () => {
      cache.clear();
      return cleared.promise;
    });
    const rebound = rebindProfile({ previousProfileId: "p1", nextProfileId: "p2" });
    late.resolve({ ...series, title: "For p1", inWatchlist: true, watchlistId: "w1" });
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    cleared.resolve(null);
    await rebound;
    native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p2" }));
    setSession({ signedIn: true, sessionKind: "account", profileId: "p2" } as never);
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    expect(cache.has("detail.v3.tmdb_tv_1")).toBe(false);
  });

  it("mock mode looks the title up in the sample home rows and sends no detail command", async () => {
    setDataMode("mock");
    try {
      expect((await loadDetail("series-41"))?.title).toBe("Spike Show 41");
      expect(await loadDetail("movie-999")).toBeNull();
      expect(native.callsOf("detail_fetch")).toHaveLength(0);
    } finally {
      setDataMode("api");
    }
  });

  it("recommendations drop the title itself and cards without poster; a failure gives none", async () => {
    native.on("detail_recommendations_fetch", () => [
      { id: "tmdb:tv:1", poster: "p" },
      { id: "tmdb:tv:2", poster: "p", type: "tv" },
      { id: "tmdb:tv:3", poster: null },
    ]);
    expect(await loadRecommendations("tmdb:tv:1")).toEqual([
      { id: "tmdb:tv:2", title: "Untitled", poster: "p", backdrop: null, year: null, type: "series", overview: "", tmdb: null, imdb: null },
    ]);
    native.on("detail_recommendations_fetch", () => {
      throw "down";
    });
    expect(await loadRecommendations("tmdb:tv:1")).toEqual([]);
  });
});
