import { describe, expect, it } from "vitest";
import type { CatalogRow, TitleCard } from "../../api/catalog";
import {
  appendNew,
  artworkSources,
  catalogRouteOf,
  catalogueRows,
  consolidateContinueWatching,
  featuredTitles,
  guestPersonalRows,
  keepShownProviderRows,
  orderByLayout,
  personalRowMerge,
  prepareRows,
  ROW,
} from "./rows";

function card(id: string, extra: Partial<TitleCard> = {}): TitleCard {
  return { id, title: id, poster: `/p/${id}.png`, backdrop: null, year: null, type: "movie", overview: "", tmdb: id, imdb: null, ...extra };
}
const row = (id: string, ...items: TitleCard[]): CatalogRow => ({ id, title: id, items });
const ids = (r: CatalogRow | undefined) => r?.items.map((i) => i.id);

describe("Continue Watching keeps one card per title", () => {
  it.each<[string, TitleCard[], TitleCard[]]>([
    ["no progress at all: the first card stands", [card("a", { title: "one" }), card("a", { title: "two" })], [card("a", { title: "one" })]],
    [
      "a single card with episode progress stands only when its own progress is resumable",
      [card("a", { type: "series", progress: 95, episodeProgress: [{ season: 1, episode: 1, progress: 40 }] })],
      [],
    ],
    ["movies: the first resumable card", [card("m", { progress: 1 }), card("m", { progress: 50 })], [card("m", { progress: 50 })]],
    ["movies without resumable progress are dropped", [card("m", { progress: 95 })], []],
    [
      "series: the first counting card with every episode's first progress, sorted",
      [
        card("s", { type: "series", progress: 95, season: 1, episode: 1 }),
        card("s", { type: "series", progress: 30, season: 2, episode: 1 }),
        card("s", { type: "series", progress: 60, season: 1, episode: 3 }),
        card("s", { type: "series", progress: 70, season: 2, episode: 1 }),
      ],
      [
        card("s", {
          type: "series",
          progress: 30,
          season: 2,
          episode: 1,
          episodeProgress: [
            { season: 1, episode: 3, progress: 60 },
            { season: 2, episode: 1, progress: 30 },
          ],
        }),
      ],
    ],
  ])("%s", (_, items, expected) => {
    const [cw] = consolidateContinueWatching([row(ROW.continueWatching, ...items)]);
    expect(cw.items).toEqual(expected);
  });

  it("leaves other rows alone", () => {
    const rows = [row("provider:x", card("a"), card("a"))];
    expect(consolidateContinueWatching(rows)).toEqual(rows);
  });
});

describe("personal-row merge", () => {
  const previous = [row(ROW.continueWatching, card("c")), row(ROW.watchlist, card("w")), row("provider:old", card("o"))];

  it("a partial answer lacking the watchlist keeps the cached one, after Continue Watching", () => {
    const next = [row("provider:a", card("a")), row(ROW.continueWatching, card("c2"))];
    const merged = personalRowMerge(previous, next, true);
    expect(merged.map((r) => r.id)).toEqual([ROW.continueWatching, ROW.watchlist, "provider:a"]);
    expect(ids(merged[0])).toEqual(["c2"]);
  });

  it("a complete answer, or nothing to add, stands as it came", () => {
    const next = [row("provider:a", card("a"))];
    expect(personalRowMerge(previous, next, false)).toBe(next);
    expect(personalRowMerge([row(ROW.watchlist)], next, true)).toBe(next);
  });
});

describe("preparing rows", () => {
  it("turns watched titles into a badge and keeps series still in progress", () => {
    const rows = [
      row(ROW.continueWatching, card("show", { type: "series", progress: 40, season: 1, episode: 2 }), card("film", { progress: 30 })),
      row(ROW.watchlist, card("film"), card("show"), card("w1"), card("w1"), card("seen")),
      row(ROW.watched, card("show", { type: "series", season: 1, episode: 1 }), card("seen"), card("film")),
      row("provider:p", card("seen"), card("other")),
    ];
    const prepared = prepareRows(rows);
    expect(prepared.rows.map((r) => r.id)).toEqual([ROW.continueWatching, ROW.watchlist, "provider:p"]);
    expect(ids(prepared.rows[0])).toEqual(["show"]);
    expect(ids(prepared.rows[1])).toEqual(["w1"]);
    expect(prepared.rows[2].items.map((i) => i.watched ?? false)).toEqual([true, false]);
    expect(prepared.watchedIds.sort()).toEqual(["film", "seen"]);
    expect(prepared.watchlistIds).toEqual(["film", "show", "w1", "w1", "seen"]);
    expect([...prepared.lastWatched]).toEqual([["show", { season: 1, episode: 1 }]]);
  });

  it("in a guest session the library replaces the personal rows; a failed read only drops them", () => {
    const rows = [row(ROW.watchlist, card("cloud")), row("provider:p", card("a"))];
    const library = {
      watchlist: [{ id: "g1", title: "G", poster: "p", type: "series", tmdb: "1" }],
      watched: [
        { id: "old", title: "O", poster: "p", type: "movie", tmdb: "2", markedAt: 1 },
        { id: "new", title: "N", poster: "p", type: "movie", tmdb: "3", markedAt: 5 },
        { id: "old", title: "O", poster: "p", type: "movie", tmdb: "2", markedAt: 0 },
      ],
    };
    const guest = guestPersonalRows(library);
    expect(guest.map((r) => [r.id, ids(r)])).toEqual([
      [ROW.watchlist, ["g1"]],
      [ROW.watched, ["new", "old"]],
    ]);
    expect(prepareRows(rows, guest).rows.map((r) => [r.id, ids(r)])).toEqual([
      [ROW.watchlist, ["g1"]],
      ["provider:p", ["a"]],
    ]);
    expect(prepareRows(rows, null).rows.map((r) => r.id)).toEqual(["provider:p"]);
  });
});

describe("home screen rows", () => {
  it("catalogue rows skip personal, empty and top-ten rows; the layout orders and hides them", () => {
    const rows = [row(ROW.watchlist, card("w")), row("provider:a", card("a")), row("provider:top_10_x", card("t")), row("addon:b", card("b")), row("addon:empty"), row("event:c", card("c"))];
    const shown = catalogueRows(rows);
    expect(shown.map((r) => r.id)).toEqual(["provider:a", "addon:b", "event:c"]);
    const layout = { order: ["event:c", "gone:row", "addon:b"], hidden: ["provider:a"] };
    expect(orderByLayout(shown, layout).map((r) => r.id)).toEqual(["event:c", "addon:b"]);
    expect(orderByLayout(shown, { order: ["addon:b"], hidden: [] }).map((r) => r.id)).toEqual(["addon:b", "provider:a", "event:c"]);
  });

  it("a partial answer keeps the provider rows already shown, at the end", () => {
    const shown = [row("provider:a", card("a")), row("addon:x", card("x")), row("provider:b", card("b"))];
    expect(keepShownProviderRows(shown, [row("provider:b", card("b2"))]).map((r) => [r.id, ids(r)])).toEqual([
      ["provider:b", ["b2"]],
      ["provider:a", ["a"]],
    ]);
  });

  it.each([
    ["provider:trending_movie", "/catalog/provider%3Atrending_movie"],
    ["addon:com.x|movie|top", "/catalog/addon%3Acom.x%7Cmovie%7Ctop"],
    [ROW.continueWatching, "/catalog/system%3Acontinue_watching"],
    [ROW.watchlist, "/catalog/system%3Awatchlist"],
    [ROW.watched, null],
    ["event:halloween", null],
  ])("row %s opens at %s", (id, route) => {
    expect(catalogRouteOf(id)).toBe(route);
  });
});

describe("featured titles", () => {
  const year = 2026;

  it("at most two watchlisted-and-catalogued titles lead; a third fills a later slot", () => {
    const both = ["b1", "b2", "b3"].map((id) => card(id, { year }));
    const rows = [
      row(ROW.watchlist, ...both),
      row("provider:trending_movie", ...both, card("t1", { year: 2000 }), card("t2", { year: 2000 })),
    ];
    expect(featuredTitles(rows, year).map((i) => i.id)).toEqual(["b1", "b2", "t1", "t2", "b3"]);
  });

  it("top-ten rows weigh most, artwork-less titles never show, and backdrops and recent years count", () => {
    const rows = [
      row("addon:x", card("plain", { year: 2025, backdrop: "/b.png" })),
      row("netflix_top_10", card("top", { year: 2010 })),
      row("provider:p", card("bare", { poster: null }), card("recent", { year: 2024 })),
    ];
    // plain: 6 + 4 + 2 = 12; top: 1 + 4 = 5; recent: 3 + 3 = 6.
    expect(featuredTitles(rows, year).map((i) => i.id)).toEqual(["plain", "recent", "top"]);
  });
});

describe("artwork and paging", () => {
  it("TMDB images are asked at w1280 with their offered sizes; other addresses are kept", () => {
    expect(artworkSources("https://image.tmdb.org/t/p/w500/a.jpg")).toEqual({
      src: "https://image.tmdb.org/t/p/w1280/a.jpg",
      srcSet:
        "https://image.tmdb.org/t/p/w780/a.jpg 780w, https://image.tmdb.org/t/p/w1280/a.jpg 1280w, https://image.tmdb.org/t/p/original/a.jpg 2560w",
    });
    expect(artworkSources("/sample/poster-1.png")).toEqual({ src: "/sample/poster-1.png" });
    expect(artworkSources(null)).toBeNull();
  });

  it("Load more appends only new ids", () => {
    const { items, added } = appendNew([card("a"), card("b")], [card("b"), card("c"), card("c")]);
    expect([items.map((i) => i.id), added]).toEqual([["a", "b", "c"], 1]);
  });
});
