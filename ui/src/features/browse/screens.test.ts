import { describe, expect, it } from "vitest";
import type { TitleCard } from "./catalog";
import { afterMarkedWatched } from "../detail/watchedRecord";
import type { DetailRecord } from "../detail/detailStore";
import {
  blockedGenreIds,
  discoverMediaType,
  passesFilter,
  ratingClass,
  searchView,
  withRecentSearch,
  yearBounds,
} from "./filters";
import { homeView, PARTIAL_BANNER } from "./homeView";
import { searchShortcutAction } from "./searchShortcut";

const card = (extra: Partial<TitleCard>): TitleCard => ({ id: "x", title: "x", poster: null, backdrop: null, year: null, type: "movie", overview: "", tmdb: "1", imdb: null, ...extra });
const row = (id: string, n = 1) => ({ id, title: id, items: Array.from({ length: n }, (_, i) => card({ id: `${id}-${i}` })) });

describe("Home's state", () => {
  it.each([
    ["nothing yet, loading", { loading: true, rows: [], error: null, partial: false }, { kind: "loading" }],
    ["a failure with nothing to show is a failure, never an empty Home", { loading: false, rows: [row("provider:a", 0)], error: "Unable to load Home (offline and no cache)", partial: true }, { kind: "failed", message: "Unable to load Home (offline and no cache)" }],
    ["no content and no failure", { loading: false, rows: [], error: null, partial: false }, { kind: "empty" }],
    ["partial rows without a provider row show the banner", { loading: false, rows: [row("system:watchlist")], error: null, partial: true }, { kind: "rows", partialBanner: true }],
    ["partial rows with a provider row", { loading: false, rows: [row("provider:a")], error: null, partial: true }, { kind: "rows", partialBanner: false }],
    ["rows shown while a refresh fails keep showing", { loading: false, rows: [row("provider:a")], error: "down", partial: false }, { kind: "rows", partialBanner: false }],
  ] as const)("%s", (_, state, view) => {
    expect(homeView({ ...state, rows: [...state.rows] })).toEqual(view);
  });

  it("the partial banner reads as one sentence pair", () => {
    expect(PARTIAL_BANNER).toBe(
      "Partial catalog. Default TMDB rows failed to load. Personal rows may still show — try Refresh, or Settings → Storage to clear stale cache.",
    );
  });
});

describe("filters", () => {
  it.each([
    [null, { yearFrom: null, yearTo: null }],
    [2010, { yearFrom: 2010, yearTo: 2019 }],
    [1970, { yearFrom: 1900, yearTo: 1979 }],
  ])("year choice %j gives %j", (value, bounds) => {
    expect(yearBounds(value)).toEqual(bounds);
  });

  it.each([
    ["a genre id", { genre: 18, year: null, rating: null }, card({ genreIds: [18] }), true],
    ["a genre name", { genre: "Drama", year: null, rating: null }, card({ genres: ["Comedy"] }), false],
    ["a decade", { genre: null, year: 2010, rating: null }, card({ year: 2015 }), true],
    ["a missing year fails a year bound", { genre: null, year: 2010, rating: null }, card({}), false],
    ["a missing rating fails a minimum", { genre: null, year: null, rating: 7 }, card({}), false],
    ["a rating at the minimum passes", { genre: null, year: null, rating: 7 }, card({ ratingTmdb: 7 }), true],
  ] as const)("%s", (_, filter, item, passes) => {
    expect(passesFilter(item, filter)).toBe(passes);
  });

  it("a kids profile always blocks horror, on top of the stored genres", () => {
    const content = { blockedMovieGenreIds: [99], blockedTvGenreIds: [10764] };
    expect([...blockedGenreIds(content, "movie", true)].sort()).toEqual([27, 99]);
    expect([...blockedGenreIds(content, "tv", false)]).toEqual([10764]);
  });

  it.each([
    ["tv", "tv"],
    ["show", "tv"],
    ["shows", "tv"],
    ["movie", "movie"],
    ["anything", "movie"],
    [undefined, "movie"],
  ])("discover kind %j is %s", (kind, type) => {
    expect(discoverMediaType(kind)).toBe(type);
  });

  it("ratings are classed high, mid and low", () => {
    expect([8, 7.9, 5, 4.9].map(ratingClass)).toEqual(["high", "mid", "mid", "low"]);
  });
});

describe("search", () => {
  it("a query searched again in other letter case moves to the front in the new case; the list keeps 8", () => {
    const recent = ["dune", "Blade Runner", "alien", "b", "c", "d", "e", "f"];
    expect(withRecentSearch(recent, "blade runner")).toEqual(["blade runner", "dune", "alien", "b", "c", "d", "e", "f"]);
    expect(withRecentSearch(recent, "new")).toHaveLength(8);
    expect(withRecentSearch("damaged", "x")).toEqual(["x"]);
  });

  const base = { typed: "", loading: false, error: null, itemCount: 0, suggestions: false, answeredQuery: null };
  it.each([
    ["one letter typed", { typed: "a" }, { kind: "hint" }],
    // native counts characters, not UTF-16 units: a one-emoji query is answered empty, as one letter is
    ["one character outside the basic plane typed", { typed: "🎬", answeredQuery: "🎬" }, { kind: "hint" }],
    ["two such characters answered without results", { typed: "🎬🍿", answeredQuery: "🎬🍿" }, { kind: "empty" }],
    ["loading with nothing shown", { typed: "ab", loading: true }, { kind: "loading" }],
    ["a failure with nothing shown", { typed: "ab", error: "TMDB key missing" }, { kind: "error", message: "TMDB key missing" }],
    ["an answer without results", { typed: "zz", answeredQuery: "zz" }, { kind: "empty" }],
    ["trending titles for an empty box", { itemCount: 3, suggestions: true, answeredQuery: "" }, { kind: "results", suggestions: true }],
  ] as const)("%s", (_, state, view) => {
    expect(searchView({ ...base, ...state })).toEqual(view);
  });

  const key = (k: string, ctrl = true, meta = false) => ({ key: k, ctrlKey: ctrl, metaKey: meta });
  const el = (tagName: string, type?: string, isSearchBox = false) => ({ tagName, type, isSearchBox });
  it.each([
    ["Ctrl+K elsewhere opens search", key("k"), null, false, "navigate"],
    ["Cmd+K on the search screen focuses the box", key("K", false, true), null, true, "focus"],
    ["from the search box itself", key("k"), el("INPUT", "search", true), true, "focus"],
    ["not while typing in another field", key("k"), el("INPUT", "text"), false, null],
    ["not in a text area", key("k"), el("TEXTAREA"), false, null],
    ["a check box is not a text field", key("k"), el("INPUT", "checkbox"), false, "navigate"],
    ["K alone does nothing", key("k", false), null, false, null],
  ] as const)("%s", (_, k, focused, onSearch, action) => {
    expect(searchShortcutAction(k, focused, onSearch)).toBe(action);
  });
});

describe("marking watched on the detail screen", () => {
  const series = {
    id: "s",
    type: "series",
    inWatchlist: true,
    watchlistId: "w",
    progress: 40,
    season: 1,
    episode: 3,
    episodeProgress: [
      { season: 1, episode: 3, progress: 40 },
      { season: 1, episode: 5, progress: 95 },
      { season: 2, episode: 1, progress: 20 },
    ],
  } as unknown as DetailRecord;

  it("the record's own episode moves its progress to the next resumable entry", () => {
    const out = afterMarkedWatched(series, 1, 3);
    expect([out.inWatchlist, "watchlistId" in out, out.progress, out.season, out.episode]).toEqual([false, false, 20, 2, 1]);
    expect(out.episodeProgress?.map((p) => `${p.season}:${p.episode}`)).toEqual(["1:5", "2:1"]);
  });

  it("another episode only leaves the list; a movie loses all progress", () => {
    expect(afterMarkedWatched(series, 2, 1)).toMatchObject({ progress: 40, season: 1, episode: 3 });
    const movie = afterMarkedWatched({ id: "m", type: "movie", progress: 50, inWatchlist: true } as unknown as DetailRecord, null, null);
    expect(["progress" in movie, movie.inWatchlist]).toEqual([false, false]);
  });
});
