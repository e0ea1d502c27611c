import { describe, expect, it } from "vitest";
import { useNativeStores } from "../../shared/testing/nativeStores";
import {
  appendNewItems,
  categoryGroups,
  defaultCategory,
  defaultFavorites,
  detailPathOf,
  loadPlaylistRows,
  loadRowPosters,
  pinLabel,
  readFavorites,
  toggleEntry,
  togglePinned,
  unaskedTmdbIds,
  vodAvailable,
  vodBrowse,
  vodCategories,
  vodKindOf,
  vodPage,
  vodPosters,
  writeFavorites,
  type VodCategory,
  type VodItem,
} from "./vod";

const stores = useNativeStores();
const KEY = "settings.device.playlistVod.v1";

const cat = (key: string, name = key.toUpperCase()): VodCategory => ({ key, name, count: 1 });
const item = (id: string, tmdb: string | null = null): VodItem => ({ id, name: `Title ${id}`, category: "c", tmdb });

describe("favourites of a playlist", () => {
  it("reads an entry over the defaults, and writing replaces only that playlist's entry", async () => {
    const { prefs } = stores();
    prefs.set(KEY, { v: 1, byPlaylist: { "7": { movieCategories: ["a"] }, "9": { seriesCategories: ["s"] } } });
    const seven = await readFavorites(" 7 ");
    expect(seven).toEqual({ ...defaultFavorites(), movieCategories: ["a"] });

    await writeFavorites("7", togglePinned(seven, "movie", "b"));
    expect(prefs.get(KEY)).toEqual({
      v: 1,
      byPlaylist: {
        "7": { v: 1, movieCategories: ["b", "a"], seriesCategories: [], favoriteMovieIds: [], favoriteSeriesIds: [] },
        "9": { seriesCategories: ["s"] },
      },
    });
  });

  it("an empty playlist URL reads the defaults and is never written; a failed read gives the defaults", async () => {
    const { native, prefs } = stores();
    prefs.set(KEY, { v: 1, byPlaylist: { "": { movieCategories: ["x"] } } });
    expect(await readFavorites("  ")).toEqual(defaultFavorites());
    await writeFavorites(" ", { ...defaultFavorites(), movieCategories: ["y"] });
    expect(native.calls.filter((c) => c.cmd === "prefs_set")).toEqual([]);

    native.on("prefs_get", () => {
      throw "store unreadable";
    });
    expect(await readFavorites("7")).toEqual(defaultFavorites());
  });

  it("a write whose stored record cannot be read fails and writes nothing, so other playlists' entries stay", async () => {
    const { native } = stores();
    native.on("prefs_get", () => {
      throw "store unreadable";
    });
    await expect(writeFavorites("7", { ...defaultFavorites(), movieCategories: ["a"] })).rejects.toBeDefined();
    expect(native.calls.filter((c) => c.cmd === "prefs_set")).toEqual([]);
  });

  // The store keeps the entries of at most 8 playlists.
  const entry = (list: string[]) => ({ movieCategories: list, seriesCategories: [], favoriteMovieIds: [], favoriteSeriesIds: [] });
  const held = (ids: string[], empty: string[] = []) => Object.fromEntries([...ids.map((id) => [id, entry([`c${id}`])]), ...empty.map((id) => [id, entry([])])]);
  it.each([
    ["with room, every other playlist's entry stays, listed or not", held(["3", "5"]), ["9"], ["3", "5", "9"], ["a"]],
    ["without room, the entries of playlists no longer listed go", held(["1", "2", "3", "4", "5", "6", "7", "8"]), ["2", "9"], ["2", "9"], ["a"]],
    ["without room, a listed playlist's entry that holds nothing goes", held(["1", "2", "3", "4", "5", "6", "7"], ["8"]), ["1", "2", "3", "4", "5", "6", "7", "8", "9"], ["1", "2", "3", "4", "5", "6", "7", "9"], ["a"]],
    ["without room, the written entry itself goes once it holds nothing", held(["1", "2", "3", "4", "5", "6", "7", "8"]), ["1", "2", "3", "4", "5", "6", "7", "8", "9"], ["1", "2", "3", "4", "5", "6", "7", "8"], [] as string[]],
  ])("a write: %s", async (_, byPlaylist, listed, kept, pins) => {
    const { native, prefs } = stores();
    prefs.set(KEY, { v: 1, byPlaylist });
    native.on("playlists_list", () => listed.map((id) => ({ id: Number(id) })));
    await writeFavorites("9", { ...defaultFavorites(), movieCategories: pins });
    expect(Object.keys((prefs.get(KEY) as { byPlaylist: object }).byPlaylist).sort()).toEqual(kept);
  });

  it.each([
    ["an absent entry goes to the front", ["a", "b"], "c", ["c", "a", "b"]],
    ["a present entry is removed", ["a", "b", "c"], "b", ["a", "c"]],
    ["the first entry into an empty list", [], "a", ["a"]],
  ])("toggle: %s", (_, list, value, expected) => {
    expect(toggleEntry(list, value)).toEqual(expected);
  });
});

describe("discover playlist mode", () => {
  it.each([
    ["the first pinned category the list has", [cat("a"), cat("b"), cat("c")], ["gone", "c", "b"], "c"],
    ["without a pinned one, the first category that is not pinned", [cat("a"), cat("b")], ["gone"], "a"],
    ["nothing to choose", [], ["a"], null],
  ])("default category: %s", (_, categories, pinned, expected) => {
    expect(defaultCategory(categories, pinned)).toBe(expected);
  });

  it("pins a category first among the favourites, and pinning it again unpins it", () => {
    const categories = [cat("a"), cat("b"), cat("c")];
    const once = togglePinned(togglePinned(defaultFavorites(), "movie", "a"), "movie", "c");
    expect(categoryGroups(categories, once.movieCategories)).toEqual({ favorites: [cat("c"), cat("a")], other: [cat("b")] });
    expect(pinLabel(categories, once.movieCategories, "c")).toBe("Unpin C");

    const twice = togglePinned(once, "movie", "c");
    expect(categoryGroups(categories, twice.movieCategories)).toEqual({ favorites: [cat("a")], other: [cat("b"), cat("c")] });
    expect(pinLabel(categories, twice.movieCategories, "c")).toBe("Pin C");
    expect(pinLabel(categories, [], "missing")).toBe("Pin this category");
    expect(twice.seriesCategories).toEqual([]);
  });

  it.each([
    ["movie", "movie", "603", "/detail/tmdb%3Amovie%3A603"],
    ["tv", "series", "1399", "/detail/tmdb%3Atv%3A1399"],
    ["movie", "movie", null, null],
    ["movie", "movie", " ", null],
  ])("a %s card with TMDB id %j leads to %s", (mediaType, kind, tmdb, path) => {
    expect(vodKindOf(mediaType)).toBe(kind);
    expect(detailPathOf(vodKindOf(mediaType), { tmdb })).toBe(path);
  });

  it("Load more appends only new ids, and posters are asked once per TMDB id", () => {
    const loaded = [item("1", "10"), item("2")];
    const merged = appendNewItems(loaded, [item("2"), item("3", "10"), item("4", "11"), item("4", "11")]);
    expect(merged.map((i) => i.id)).toEqual(["1", "2", "3", "4"]);
    expect(unaskedTmdbIds(merged, new Set(["10"]))).toEqual(["11"]);
  });

  it("every command that fails stands in its fixed empty answer", async () => {
    const { native } = stores();
    for (const cmd of ["playlists_vod_available", "playlists_vod_categories", "playlists_vod_page", "playlists_vod_posters", "playlists_vod_browse"])
      native.on(cmd, () => {
        throw "no catalogue";
      });
    expect(await vodAvailable("movie")).toEqual({ available: false, hidden: false, playlistUrl: "" });
    expect(await vodCategories("movie")).toEqual({ hidden: false, playlistUrl: "", categories: [] });
    expect(await vodPage("movie", "a", 0, "az")).toEqual({ items: [], hasMore: false });
    expect(await vodPosters("movie", ["1"])).toEqual([]);
    expect(await vodBrowse("series", null)).toEqual({ hidden: false, playlistUrl: "", categories: [], items: [] });
  });
});

describe("home playlist rows", () => {
  function catalogue(native: ReturnType<typeof stores>["native"], hidden = false, seriesPlaylist = "7") {
    const categories = { movie: [cat("a&b", "Action"), cat("com/edy", "Comedy")], series: [cat("doc", "Docs")] };
    native.on("playlists_vod_browse", ({ kind, category }) => {
      const k = kind as "movie" | "series";
      const items =
        category === "a&b" ? Array.from({ length: 30 }, (_, i) => item(`m${i}`, String(100 + i))) : category === "doc" ? [item("s1", "100")] : [];
      return { hidden, playlistUrl: k === "series" ? seriesPlaylist : "7", categories: categories[k], items: category ? items : [] };
    });
  }

  it("builds one row per pinned category the playlist has, movies first, each asked after the other", async () => {
    const { native, prefs } = stores();
    catalogue(native);
    prefs.set(KEY, { v: 1, byPlaylist: { "7": { movieCategories: ["gone", "com/edy", "a&b"], seriesCategories: ["doc"] } } });
    const rows = await loadPlaylistRows(false);
    expect(rows.map(({ id, title, viewAll, items }) => ({ id, title, viewAll, n: items.length }))).toEqual([
      { id: "playlist:category:movie:a%26b", title: "Action", viewAll: "/discover/movie?category=a%26b", n: 24 },
      { id: "playlist:category:series:doc", title: "Docs", viewAll: "/discover/tv?category=doc", n: 1 },
    ]);
    // The empty Comedy category gives no row; the vanished one is never asked.
    const browsed = native.calls.filter((c) => c.cmd === "playlists_vod_browse").map((c) => [c.args?.kind, c.args?.category]);
    expect(browsed).toEqual([["movie", null], ["series", null], ["movie", "com/edy"], ["movie", "a&b"], ["series", "doc"]]);
  });

  it("takes each kind's pins from the playlist whose catalogue that kind shows", async () => {
    const { native, prefs } = stores();
    // The movies come from playlist 7, the series from playlist 9, as Discover pinned them.
    catalogue(native, false, "9");
    prefs.set(KEY, { v: 1, byPlaylist: { "7": { movieCategories: ["a&b"], seriesCategories: ["old"] }, "9": { seriesCategories: ["doc"] } } });
    expect((await loadPlaylistRows(false)).map((r) => r.id)).toEqual(["playlist:category:movie:a%26b", "playlist:category:series:doc"]);
  });

  it.each([
    ["a kids profile", true, false],
    ["a hidden movie catalogue", false, true],
  ])("no rows for %s", async (_, kid, hidden) => {
    const { native, prefs } = stores();
    catalogue(native, hidden);
    prefs.set(KEY, { v: 1, byPlaylist: { "7": { movieCategories: ["a&b"] } } });
    expect(await loadPlaylistRows(kid)).toEqual([]);
    expect(native.calls.filter((c) => c.cmd === "playlists_vod_browse").length).toBe(kid ? 0 : 1);
  });

  it("posters: 55 movie ids go in two batches of 40 and 15, series ids separately", async () => {
    const { native } = stores();
    native.on("playlists_vod_posters", ({ ids }) => (ids as string[]).map((tmdb) => ({ tmdb, poster: `https://img/${tmdb}.jpg` })));
    const movieItems = Array.from({ length: 55 }, (_, i) => item(`m${i}`, String(i)));
    const rows = [
      { id: "a", kind: "movie" as const, title: "A", items: movieItems.slice(0, 24), viewAll: "" },
      { id: "b", kind: "movie" as const, title: "B", items: [...movieItems.slice(20), item("dup", "0")], viewAll: "" },
      { id: "c", kind: "series" as const, title: "C", items: [item("s", "0")], viewAll: "" },
    ];
    const seen: number[] = [];
    const map = await loadRowPosters(rows, (m) => seen.push(Object.keys(m).length));
    const asked = native.calls.filter((c) => c.cmd === "playlists_vod_posters").map((c) => [c.args?.kind, (c.args?.ids as string[]).length]);
    expect(asked).toEqual([["movie", 40], ["movie", 15], ["series", 1]]);
    expect(seen).toEqual([40, 55, 56]);
    expect(map["movie:0"]).toBe("https://img/0.jpg");
    expect(map["series:0"]).toBe("https://img/0.jpg");
  });
});
