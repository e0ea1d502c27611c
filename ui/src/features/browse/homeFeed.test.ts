import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CatalogRow, TitleCard } from "./catalog";
import { setDataMode } from "../../shared/dataMode";
import { resetSessionForTests, restoreSession } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import {
  clearWatching,
  HOME_UNAVAILABLE,
  isTitleWatched,
  loadHome,
  postProgress,
  removeFromContinueWatching,
  setWatchlistState,
  toggleWatched,
  toggleWatchlist,
  type HomeAnswer,
} from "./homeFeed";
import { ROW } from "./rows";
import { progressKey, progressMemory, resetWatchState, watchedSet, watchlistSet } from "./watchState";

let native: FakeBridge;
let cache: Map<string, string>;

function card(id: string, extra: Partial<TitleCard> = {}): TitleCard {
  return { id, title: id, poster: `/p/${id}.png`, backdrop: null, year: 2020, type: "movie", overview: "", tmdb: id.replace(/\D/g, "") || "7", imdb: null, ...extra };
}
const row = (id: string, ...items: TitleCard[]): CatalogRow => ({ id, title: id, items });
const rowIds = (a: { rows: CatalogRow[] }) => a.rows.map((r) => r.id);

function status(kind: "account" | "guest", profileId: string) {
  return { signedIn: kind === "account", sessionKind: kind, profileId, profileName: "P", isKidProfile: false };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  native = new FakeBridge();
  cache = new Map();
  native
    .on("auth_get_status", () => status("account", "p1"))
    .on("cache_read", ({ key }) => cache.get(String(key)) ?? null)
    .on("cache_write", ({ key, value }) => {
      cache.set(String(key), String(value));
      return null;
    })
    .on("home_fetch_hero", () => {
      throw "TMDB hero rail is empty";
    });
  vi.stubGlobal("__BRIVANTA__", native);
  resetWatchState();
  resetSessionForTests();
  setDataMode("api");
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const cached = (key = "home.v4:p1") => JSON.parse(cache.get(key) ?? "null") as CatalogRow[] | null;

describe("loading Home", () => {
  it.each([
    ["rows without items", [{ id: "provider:a", title: "A" }]],
    ["items that are no list", [{ id: "provider:a", title: "A", items: "x" }]],
    ["entries that are no rows", [1, "provider:a", null]],
    ["items that are no cards", [{ id: "provider:a", title: "A", items: [null, 3] }]],
  ])("a cached entry of %s counts as missing", async (_what, entry) => {
    cache.set("home.v4:p1", JSON.stringify(entry));
    native.on("home_fetch", () => {
      throw "offline";
    });
    await expect(loadHome(false)).rejects.toBe(HOME_UNAVAILABLE);
    native.on("home_fetch", () => ({ rows: [row("provider:a", card("n1"))], partial: false }));
    const answer = await loadHome(false);
    expect([answer.fromCache, answer.rows[0].items[0].id]).toEqual([false, "n1"]);
  });

  it("answers a cache with a provider row at once and delivers the fresher fetch later", async () => {
    cache.set("home.v4:p1", JSON.stringify([row("provider:a", card("old1"))]));
    native.on("home_fetch", () => ({ rows: [row("provider:a", card("new1"))], partial: false }));
    const updates: HomeAnswer[] = [];
    const first = await loadHome(false, (u) => updates.push(u));
    expect([first.fromCache, first.rows[0].items[0].id]).toEqual([true, "old1"]);
    await vi.waitFor(() => expect(updates).toHaveLength(1));
    expect([updates[0].fromCache, updates[0].rows[0].items[0].id]).toEqual([false, "new1"]);
    expect(cached()?.[0].items[0].id).toBe("new1");
  });

  it("a cache of personal rows only is not served first: the hero rail shows while the fetch runs", async () => {
    cache.set("home.v4:p1", JSON.stringify([row(ROW.watchlist, card("w1"))]));
    const main = deferred<unknown>();
    native.on("home_fetch", () => main.promise);
    native.on("home_fetch_hero", () => ({ rows: [row("provider:trending_movie", card("h1"))], partial: true }));
    const updates: HomeAnswer[] = [];
    const answer = loadHome(false, (u) => updates.push(u));
    await vi.waitFor(() => expect(updates).toHaveLength(1));
    expect([rowIds(updates[0]), updates[0].partial]).toEqual([["provider:trending_movie"], true]);
    main.resolve({ rows: [row("provider:a", card("a1"))], partial: true });
    const final = await answer;
    // The partial answer keeps the cached watchlist row in front.
    expect([rowIds(final), final.fromCache, final.partial]).toEqual([[ROW.watchlist, "provider:a"], false, true]);
    expect(watchlistSet.has("w1")).toBe(true);
  });

  it("a failed fetch falls back to any cached rows as partial, and without any it fails with the offline text", async () => {
    native.on("home_fetch", () => {
      throw "Home has no rows";
    });
    await expect(loadHome(true)).rejects.toBe(HOME_UNAVAILABLE);
    cache.set("home.v4:p1", JSON.stringify([row(ROW.watchlist, card("w1"))]));
    const answer = await loadHome(true);
    expect([rowIds(answer), answer.fromCache, answer.partial]).toEqual([[ROW.watchlist], true, true]);
  });

  it.each([
    ["a fetch", true, undefined],
    ["the fetch behind a cached answer", false, [row("provider:a", card("old1"))]],
  ])("%s whose cache write fails still answers its rows, and the next write goes through", async (_, force, entry) => {
    if (entry) cache.set("home.v4:p1", JSON.stringify(entry));
    native.on("home_fetch", () => ({ rows: [row(ROW.watched, card("seen")), row("provider:a", card("new1"))], partial: false }));
    let failing = true;
    native.on("cache_write", ({ key, value }) => {
      if (failing) throw "No space left on device (os error 28)";
      cache.set(String(key), String(value));
      return null;
    });
    const updates: HomeAnswer[] = [];
    const first = await loadHome(force, (u) => updates.push(u));
    const fresh = force ? first : (await vi.waitFor(() => expect(updates).toHaveLength(1)), updates[0]);
    expect([fresh.fromCache, fresh.rows.map((r) => r.items[0].id)]).toEqual([false, ["new1"]]);
    expect(watchedSet.has("seen")).toBe(true);
    failing = false;
    await setWatchlistState(card("m5"), true);
    expect(cached()?.map((r) => r.id)).toEqual(entry ? [ROW.watchlist, "provider:a"] : undefined);
  });

  it("a fetch overtaken by a local change neither writes nor delivers; the rewritten cache answers", async () => {
    cache.set("home.v4:p1", JSON.stringify([row("addon:x", card("x1"))]));
    const main = deferred<unknown>();
    native.on("home_fetch", () => main.promise);
    const answer = loadHome(true);
    await flush();
    await setWatchlistState(card("m5"), true);
    main.resolve({ rows: [row("provider:a", card("a1"))], partial: false });
    const final = await answer;
    expect([rowIds(final), final.fromCache]).toEqual([[ROW.watchlist, "addon:x"], true]);
    expect(cached()?.map((r) => r.id)).toEqual([ROW.watchlist, "addon:x"]);
  });

  it.each([
    [
      "a watchlist press",
      async () => {
        native.on("watchlist_toggle", () => ({ inWatchlist: true, watchlistId: "wl-9" }));
        await toggleWatchlist(card("h1"), true);
      },
      [ROW.watchlist, ["h1", "w1"]],
      () => [watchlistSet.has("h1"), watchlistSet.has("w1")],
    ],
    [
      "a watched mark",
      async () => {
        native.on("watched_toggle", () => [{ id: "a2", season: null, episode: null }]);
        await toggleWatched(card("a2"), null, null, false);
      },
      [ROW.watchlist, ["w1"]],
      () => [watchedSet.has("a2"), watchlistSet.has("w1")],
    ],
  ] as const)(
    "a first visit's fetch overtaken by %s still answers its rows, with that change in them",
    async (_, change, watchlistRow, marks) => {
      const main = deferred<unknown>();
      native.on("home_fetch", () => main.promise);
      native.on("home_fetch_hero", () => ({ rows: [row("provider:trending_movie", card("h1"))], partial: true }));
      const updates: HomeAnswer[] = [];
      const answer = loadHome(false, (u) => updates.push(u));
      await vi.waitFor(() => expect(updates).toHaveLength(1));
      await change();
      main.resolve({ rows: [row(ROW.watchlist, card("w1")), row("provider:trending_movie", card("h1")), row("provider:a", card("a2"))], partial: false });
      const final = await answer;
      expect([rowIds(final), final.fromCache]).toEqual([[ROW.watchlist, "provider:trending_movie", "provider:a"], false]);
      const [id, items] = watchlistRow;
      expect(final.rows.find((r) => r.id === id)?.items.map((i) => i.id)).toEqual(items);
      expect(marks()).toEqual([true, true]);
      // the staleness rule holds: the overtaken fetch wrote no entry
      expect(cached()).toBeNull();
    },
  );

  it("every title of the watched row counts as watched, past the 24th and without a poster", async () => {
    // the row as native hands it: every watched title, posterless ones with an empty poster
    const seen = Array.from({ length: 30 }, (_, i) => card(`tmdb:movie:${i + 1}`, { poster: i % 5 === 4 ? "" : `/p/${i + 1}.png`, overview: "" }));
    native.on("home_fetch", () => ({ rows: [row(ROW.watched, ...seen), row("provider:a", card("tmdb:movie:30"), card("tmdb:movie:25"), card("tmdb:movie:31"))], partial: false }));
    const answer = await loadHome(true);
    expect(seen.every((c) => watchedSet.has(c.id))).toBe(true);
    expect(answer.rows.map((r) => [r.id, r.items.map((i) => i.watched === true)])).toEqual([["provider:a", [true, true, false]]]);
  });

  it("mock mode writes and answers the sample rows without asking native for them", async () => {
    setDataMode("mock");
    const answer = await loadHome(false);
    expect(answer.fromCache).toBe(false);
    expect(rowIds(answer)).toEqual([
      ROW.continueWatching,
      "provider:trending_movie",
      "provider:trending_tv",
      "provider:now_playing",
      "provider:airing_today",
      "provider:top_rated_movie",
      "provider:top_rated_tv",
    ]);
    expect(native.callsOf("home_fetch")).toHaveLength(0);
    expect((await loadHome(false)).fromCache).toBe(true);
  });

  it("reading the watched set before it was ever filled starts one background load", async () => {
    native.on("home_fetch", () => ({ rows: [row(ROW.watched, card("seen")), row("provider:a", card("a"))], partial: false }));
    expect([isTitleWatched("seen"), isTitleWatched("seen")]).toEqual([false, false]);
    await vi.waitFor(() => expect(isTitleWatched("seen")).toBe(true));
    expect(native.callsOf("home_fetch")).toHaveLength(1);
  });
});

describe("watchlist toggle", () => {
  it("an account toggle sends the request, updates the detail cache entry and the cached watchlist row", async () => {
    cache.set("home.v4:p1", JSON.stringify([row(ROW.continueWatching, card("c1", { progress: 40 })), row("provider:a", card("a1"))]));
    cache.set("detail.v3.tmdb_tv_9", JSON.stringify({ id: "tmdb:tv:9", inWatchlist: false }));
    native.on("watchlist_toggle", () => ({ inWatchlist: true, watchlistId: "wl-1" }));
    const title = card("tmdb:tv:9", { type: "series", tmdb: "9" });
    expect(await toggleWatchlist(title, true)).toEqual({ inWatchlist: true, watchlistId: "wl-1" });
    expect(native.callsOf("watchlist_toggle")[0].args).toEqual({
      request: { type: "tv", tmdb: "9", imdb: null, watchlistId: null, add: true },
    });
    expect(JSON.parse(cache.get("detail.v3.tmdb_tv_9")!)).toEqual({ id: "tmdb:tv:9", inWatchlist: true, watchlistId: "wl-1" });
    expect(cached()?.map((r) => [r.id, r.items[0].id])).toEqual([
      [ROW.continueWatching, "c1"],
      [ROW.watchlist, "tmdb:tv:9"],
      ["provider:a", "a1"],
    ]);
    expect(watchlistSet.has("tmdb:tv:9")).toBe(true);
  });

  it("a guest toggle answers the library's state whatever add asked, and never rewrites the cache", async () => {
    native.on("auth_get_status", () => status("guest", "guest_main"));
    cache.set("home.v4:guest_main", JSON.stringify([row("provider:a", card("a1"))]));
    native.on("guest_library_toggle_watchlist", () => ({ watchlist: [{ id: "m1" }], watched: [] }));
    await loadHome(false);
    expect(await toggleWatchlist(card("m1"), false)).toEqual({ inWatchlist: true });
    expect(native.callsOf("guest_library_toggle_watchlist")[0].args).toEqual({
      item: { id: "m1", title: "m1", poster: "/p/m1.png", backdrop: null, year: 2020, type: "movie", overview: "", tmdb: "1", imdb: null },
    });
    expect(watchlistSet.has("m1")).toBe(true);
    expect(cached("home.v4:guest_main")?.map((r) => r.id)).toEqual(["provider:a"]);
  });

  it.each([
    ["without a TMDB id", "account", "p1", { tmdb: null }, "Missing TMDB id for watchlist"],
    ["in a guest session outside the guest profiles", "guest", "someone", {}, "Guest profile required"],
  ] as const)("fails %s", async (_, kind, profile, extra, text) => {
    native.on("auth_get_status", () => status(kind, profile));
    await expect(toggleWatchlist(card("m1", extra), true)).rejects.toBe(text);
  });
});

describe("watched toggle", () => {
  const show = card("tmdb:tv:5", { type: "series", tmdb: "5" });

  it("marking the last partly watched episode leaves the title outside the watched set while another has progress", async () => {
    progressMemory.put(progressKey("series", "5", 1, 2), 40);
    progressMemory.put(progressKey("series", "5", 1, 3), 70);
    native.on("watched_toggle", () => [{ id: "tmdb:tv:5", season: 1, episode: 3 }]);
    const answer = await toggleWatched(show, 1, 3, false);
    expect(answer?.watched).toBe(true);
    expect(native.callsOf("watched_toggle")[0].args).toEqual({
      request: { type: "series", tmdb: "5", imdb: null, season: 1, episode: 3, add: true },
    });
    expect(progressMemory.get(progressKey("series", "5", 1, 3))).toBeNull();
    expect([watchedSet.has(show.id), watchedSet.lastEpisode(show.id)]).toEqual([false, { season: 1, episode: 3 }]);
  });

  it("a movie follows the answered list, and now watched takes it off the watchlist", async () => {
    watchlistSet.set("tmdb:movie:8", true);
    native.on("watched_toggle", () => [{ id: "tmdb:movie:8", season: null, episode: null }]);
    const movie = card("tmdb:movie:8", { tmdb: "8" });
    expect((await toggleWatched(movie, 4, 4, false))?.watched).toBe(true);
    expect(native.callsOf("watched_toggle")[0].args).toMatchObject({ request: { season: null, episode: null } });
    expect([watchedSet.has(movie.id), watchlistSet.has(movie.id)]).toEqual([true, false]);
  });

  it.each([
    ["an existing entry loses its watchlist state", { id: "tmdb:movie:8", inWatchlist: true, watchlistId: "w-8" }, { id: "tmdb:movie:8", inWatchlist: false }],
    ["without an entry none is written", null, null],
  ])("a card's mark now watched: %s", async (_, entry, after) => {
    if (entry) cache.set("detail.v3.tmdb_movie_8", JSON.stringify(entry));
    native.on("watched_toggle", () => [{ id: "tmdb:movie:8", season: null, episode: null }]);
    await toggleWatched(card("tmdb:movie:8", { tmdb: "8" }), null, null, false);
    expect(JSON.parse(cache.get("detail.v3.tmdb_movie_8") ?? "null")).toEqual(after);
  });

  it("sessions of no kind do nothing", async () => {
    native.on("auth_get_status", () => ({ signedIn: false, sessionKind: "none" }));
    expect(await toggleWatched(show, 1, 1, false)).toBeNull();
  });
});

describe("a watched toggle and the home rows", () => {
  const film = card("tmdb:movie:8", { tmdb: "8" });
  const entry = { id: film.id, title: "Film", poster: "/p/8.png", backdrop: null, type: "movie", overview: null, tmdb: "8", imdb: null, season: null, episode: null, markedAt: null };
  // the rows as native read them before the mark was taken off: the film still watched
  const beforeRows = () => [row(ROW.watched, film), row("provider:a", film, card("a1"))];
  const marks = (rows: CatalogRow[]) => rows.find((r) => r.id === "provider:a")?.items.map((i) => i.watched === true);
  /** The next Home, answered from the cache (its own fetch never answers). */
  const nextHome = () => {
    native.on("home_fetch", () => new Promise(() => {}));
    return loadHome(false);
  };

  it("a mark taken off while the fetch behind a cached answer runs stays off, now and on the next Home", async () => {
    cache.set("home.v4:p1", JSON.stringify(beforeRows()));
    const main = deferred<unknown>();
    native.on("home_fetch", () => main.promise);
    native.on("watched_toggle", () => []);
    const updates: HomeAnswer[] = [];
    expect(marks((await loadHome(false, (u) => updates.push(u))).rows)).toEqual([true, false]);
    expect((await toggleWatched(film, null, null, true))?.watched).toBe(false);
    main.resolve({ rows: beforeRows(), partial: false });
    await flush();
    await flush();
    expect([updates.length, watchedSet.has(film.id)]).toEqual([0, false]);
    const next = await nextHome();
    expect([next.fromCache, marks(next.rows), watchedSet.has(film.id)]).toEqual([true, [false, false], false]);
  });

  it("a mark taken off while a first visit's fetch runs is not brought back by its answer", async () => {
    const main = deferred<unknown>();
    native.on("home_fetch", () => main.promise);
    native.on("watched_toggle", () => []);
    const answer = loadHome(false);
    await vi.waitFor(() => expect(native.callsOf("home_fetch")).toHaveLength(1));
    await toggleWatched(film, null, null, true);
    main.resolve({ rows: beforeRows(), partial: false });
    expect(marks((await answer).rows)).toEqual([false, false]);
    expect(watchedSet.has(film.id)).toBe(false);
  });

  it("an episode marked during a refresh leaves the series unwatched while another episode has progress", async () => {
    const show = card("tmdb:tv:5", { type: "series", tmdb: "5" });
    cache.set("home.v4:p1", JSON.stringify([row("provider:a", show)]));
    progressMemory.put(progressKey("series", "5", 1, 2), 40);
    const main = deferred<unknown>();
    native.on("home_fetch", () => main.promise);
    native.on("watched_toggle", () => [{ ...entry, id: show.id, type: "series", tmdb: "5", season: 1, episode: 3 }]);
    const answer = loadHome(true);
    await vi.waitFor(() => expect(native.callsOf("home_fetch")).toHaveLength(1));
    await toggleWatched(show, 1, 3, false);
    main.resolve({ rows: [row("provider:a", show)], partial: false });
    const final = await answer;
    expect([final.fromCache, watchedSet.has(show.id), watchedSet.lastEpisode(show.id)]).toEqual([true, false, { season: 1, episode: 3 }]);
  });

  it("a film marked watched is watched and out of Continue Watching on the next Home from the cache", async () => {
    cache.set("home.v4:p1", JSON.stringify([row(ROW.continueWatching, card(film.id, { tmdb: "8", progress: 40 })), row("provider:a", film, card("a1"))]));
    native.on("watched_toggle", () => [entry]);
    expect(rowIds(await nextHome())).toEqual([ROW.continueWatching, "provider:a"]);
    expect((await toggleWatched(film, null, null, false))?.watched).toBe(true);
    const next = await nextHome();
    expect([rowIds(next), marks(next.rows), watchedSet.has(film.id)]).toEqual([["provider:a"], [true, false], true]);
  });
});

describe("clear watching", () => {
  it("posts progress 0 for each resumable episode, then drops the title from Continue Watching", async () => {
    cache.set("home.v4:p1", JSON.stringify([row(ROW.continueWatching, card("tmdb:tv:3")), row("provider:a", card("a"))]));
    native.on("playback_insert", () => ({ ok: true }));
    const show = card("tmdb:tv:3", {
      type: "series",
      tmdb: "3",
      progress: 95,
      season: 1,
      episode: 1,
      episodeProgress: [
        { season: 1, episode: 1, progress: 95 },
        { season: 1, episode: 2, progress: 40 },
      ],
    });
    await clearWatching(show);
    expect(native.callsOf("playback_insert").map((c) => c.args?.request)).toEqual([
      expect.objectContaining({ mediaType: "tv", tmdb: "3", season: 1, episode: 2, progress: 0, action: null }),
    ]);
    expect(cached()?.map((r) => r.id)).toEqual(["provider:a"]);
  });

  it.each([
    [card("x", { tmdb: " " }), "This title has no id to clear"],
    [card("x", { type: "series", progress: 95, season: 1, episode: 1 }), "This show has no episode progress to clear"],
  ])("refuses %#", async (title, text) => {
    await expect(clearWatching(title)).rejects.toBe(text);
    expect(native.callsOf("playback_insert")).toHaveLength(0);
  });
});

describe("the profile in use", () => {
  /** Switches the native session to `profileId` and lets the page learn it, as a profile pick does. */
  async function switchTo(profileId: string) {
    native.on("auth_get_status", () => status("account", profileId));
    await restoreSession();
  }

  /** Holds the write queue in a fetch's cache write until the returned release is called. */
  async function holdQueue() {
    const gate = deferred<null>();
    native.on("home_fetch", () => ({ rows: [row(ROW.continueWatching, card("c1", { progress: 40 })), row("provider:a", card("a1"))], partial: false }));
    native.on("cache_write", ({ key, value }) =>
      gate.promise.then(() => {
        cache.set(String(key), String(value));
        return null;
      }),
    );
    const load = loadHome(true);
    await vi.waitFor(() => expect(native.callsOf("cache_write")).toHaveLength(1));
    return { load, release: () => gate.resolve(null) };
  }

  it("a Home fetch for the previous profile that lands after a switch writes no entry, delivers nothing and leaves the sets alone", async () => {
    const main = deferred<unknown>();
    native.on("home_fetch", () => main.promise);
    const updates: HomeAnswer[] = [];
    let settled = false;
    void loadHome(false, (u) => updates.push(u)).finally(() => {
      settled = true;
    });
    await vi.waitFor(() => expect(native.callsOf("home_fetch")).toHaveLength(1));
    await switchTo("p2");
    main.resolve({ rows: [row(ROW.watchlist, card("a-listed")), row(ROW.watched, card("a-seen")), row("provider:a", card("a1"))], partial: false });
    await flush();
    await flush();
    expect([cache.has("home.v4:p1"), settled, updates.length]).toEqual([false, false, 0]);
    expect([watchlistSet.has("a-listed"), watchedSet.has("a-seen"), watchedSet.loaded()]).toEqual([false, false, false]);
  });

  const marks: [string, () => void, () => unknown][] = [
    ["a film's resume point", () => void postProgress({ mediaType: "movie", tmdb: "8", progress: 40 }).catch(() => undefined), () => progressMemory.get(progressKey("movie", "8"))],
    ["a watched mark", () => watchedSet.replace(["tmdb:movie:8"], new Map([["tmdb:tv:5", { season: 1, episode: 2 }]])), () => [watchedSet.has("tmdb:movie:8"), watchedSet.lastEpisode("tmdb:tv:5"), watchedSet.loaded()]],
    ["a watchlist mark", () => watchlistSet.set("tmdb:movie:8", true), () => watchlistSet.has("tmdb:movie:8")],
  ];
  const changes: [string, () => Promise<unknown>][] = [
    ["another profile", () => switchTo("p2")],
    [
      "a sign-out",
      () => {
        native.on("auth_get_status", () => ({ signedIn: false, sessionKind: "none" }));
        return restoreSession();
      },
    ],
  ];
  it.each(changes.flatMap(([change, run]) => marks.map(([mark, put, read]) => [change, mark, run, put, read] as const)))(
    "after %s, the previous profile's %s is gone",
    async (_change, _mark, change, put, read) => {
      await restoreSession();
      const none = read();
      put();
      expect(read()).not.toEqual(none);
      await change();
      expect(read()).toEqual(none);
    },
  );

  const film = card("tmdb:movie:8", { tmdb: "8" });
  it.each<[string, string, unknown, () => Promise<unknown>]>([
    ["watchlist", "watchlist_toggle", { inWatchlist: true, watchlistId: "wl-1" }, () => toggleWatchlist(film, true)],
    ["watched", "watched_toggle", [{ id: film.id, season: null, episode: null }], () => toggleWatched(film, null, null, false)],
  ])("a %s toggle answered after a switch changes nothing for the next profile", async (_, command, reply, toggle) => {
    await restoreSession();
    const answer = deferred<unknown>();
    native.on(command, () => answer.promise);
    void toggle();
    await switchTo("p2");
    answer.resolve(reply);
    await flush();
    expect([watchlistSet.has(film.id), watchedSet.has(film.id), cache.size]).toEqual([false, false, 0]);
  });

  it.each([
    ["from a card, rewriting the cached entry", undefined],
    ["from the detail screen, writing the shown record", { record: { id: "tmdb:movie:8", title: "Film" }, openedId: "tmdb:movie:8" }],
  ])("a watchlist toggle whose detail cache write lands after a switch changes nothing for the next profile (%s)", async (_, shown) => {
    await restoreSession();
    const theirs = JSON.stringify([row("provider:b", card("b1"))]);
    cache.set("home.v4:p2", theirs);
    cache.set("detail.v3.tmdb_movie_8", JSON.stringify({ id: "tmdb:movie:8", inWatchlist: false }));
    native.on("watchlist_toggle", () => ({ inWatchlist: true, watchlistId: "wl-1" }));
    const write = deferred<null>();
    native.on("cache_write", ({ key, value }) =>
      write.promise.then(() => {
        cache.set(String(key), String(value));
        return null;
      }),
    );
    void toggleWatchlist(film, true, shown);
    await vi.waitFor(() => expect(native.callsOf("cache_write")).toHaveLength(1));
    await switchTo("p2");
    write.resolve(null);
    await flush();
    await flush();
    expect([watchlistSet.has(film.id), cache.get("home.v4:p2")]).toEqual([false, theirs]);
  });

  it("rewrites queued behind a running step all land, each on the entry the one before left", async () => {
    const { load, release } = await holdQueue();
    const rewrites = [setWatchlistState(card("m5"), true), removeFromContinueWatching("c1")];
    release();
    await Promise.all([load, ...rewrites]);
    expect(cached()?.map((r) => [r.id, r.items.map((i) => i.id)])).toEqual([
      [ROW.watchlist, ["m5"]],
      ["provider:a", ["a1"]],
    ]);
  });

  it("a rewrite asked for one profile never edits another profile's entry", async () => {
    const theirs = JSON.stringify([row(ROW.continueWatching, card("c1", { progress: 40 })), row("provider:b", card("b1"))]);
    cache.set("home.v4:p2", theirs);
    const { release } = await holdQueue();
    const rewrite = removeFromContinueWatching("c1");
    await switchTo("p2");
    release();
    await rewrite;
    expect(cache.get("home.v4:p2")).toBe(theirs);
  });
});
