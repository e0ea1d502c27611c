// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle } from "../../shared/testing/dom";
import { holdPrefsWrites, useNativeStores } from "../../shared/testing/nativeStores";
import { DiscoverScreen } from "../browse/DiscoverScreen";
import { PROFILE_DEFAULTS, writeProfileRecord } from "../../shared/prefs";
import { ROUTER_FUTURE } from "../../shared/routing";
import { restoreSession, setSession } from "../../shared/session";
import { PlaylistMode } from "./PlaylistMode";
import { cacheCategories, forgetCachedCategories } from "./vod";

const stores = useNativeStores();
const KEY = "settings.device.playlistVod.v1";
const URL = "http://127.0.0.1/list.m3u";

afterEach(() => {
  forgetCachedCategories();
  document.body.replaceChildren();
});

describe("the playlist mode's favourites", () => {
  it("a title's star waits for the stored favourites, and a press then keeps the playlist's pins", async () => {
    const { native, prefs } = stores();
    prefs.set(KEY, { v: 1, byPlaylist: { [URL]: { v: 1, movieCategories: ["action"], favoriteMovieIds: ["old"] } } });
    // The categories are known from an earlier visit; the favourites' read is slow.
    cacheCategories("movie", URL, [{ key: "action", name: "Action", count: 1 }]);
    const read = deferred<void>();
    const stored = () => prefs.get(KEY) ?? null;
    native
      .on("prefs_get", () => read.promise.then(stored))
      .on("playlists_vod_page", () => ({ items: [{ id: "m1", name: "Heat", category: "action", tmdb: null }], hasMore: false }));
    const drawn = await draw(
      createElement(MemoryRouter, null, createElement(PlaylistMode, { kind: "movie", category: "action", onCategory: () => {} })),
    );
    await settle();
    const star = () => drawn.container.querySelector<HTMLButtonElement>("button[aria-label$='Heat']")!;

    expect(star().disabled).toBe(true);
    await act(async () => star().click());
    read.resolve();
    await settle();
    expect(prefs.get(KEY)).toMatchObject({ byPlaylist: { [URL]: { movieCategories: ["action"], favoriteMovieIds: ["old"] } } });

    await act(async () => star().click());
    await settle();
    expect(prefs.get(KEY)).toMatchObject({ byPlaylist: { [URL]: { movieCategories: ["action"], favoriteMovieIds: ["m1", "old"] } } });
    await drawn.unmount();
  });
  it("a favourites store that cannot be read leaves the stars disabled, and the stored pins stand", async () => {
    const { native, prefs } = stores();
    const entry = { v: 1, movieCategories: ["action"], favoriteMovieIds: ["old"] };
    prefs.set(KEY, { v: 1, byPlaylist: { [URL]: entry, other: { v: 1, seriesCategories: ["s"] } } });
    cacheCategories("movie", URL, [{ key: "action", name: "Action", count: 1 }]);
    native
      .on("prefs_get", () => {
        throw "store unreadable";
      })
      .on("playlists_vod_page", () => ({ items: [{ id: "m1", name: "Heat", category: "action", tmdb: null }], hasMore: false }));
    const drawn = await draw(
      createElement(MemoryRouter, null, createElement(PlaylistMode, { kind: "movie", category: "action", onCategory: () => {} })),
    );
    await settle();
    const star = () => drawn.container.querySelector<HTMLButtonElement>("button[aria-label$='Heat']")!;
    const pin = () => drawn.container.querySelector<HTMLButtonElement>(".vod-pin")!;
    await act(async () => {
      star().click();
      pin().click();
    });
    await settle();
    expect([star().disabled, star().getAttribute("aria-pressed"), pin().disabled]).toEqual([true, "false", true]);
    expect(native.callsOf("prefs_set")).toEqual([]);
    expect(prefs.get(KEY)).toEqual({ v: 1, byPlaylist: { [URL]: entry, other: { v: 1, seriesCategories: ["s"] } } });
    await drawn.unmount();
  });
  it("a screen opened while a pin is still being stored reads it, so a press there keeps the pin", async () => {
    const { native, prefs } = stores();
    prefs.set(KEY, { v: 1, byPlaylist: { [URL]: { v: 1, favoriteMovieIds: ["old"] } } });
    cacheCategories("movie", URL, [{ key: "action", name: "Action", count: 1 }]);
    native.on("playlists_vod_page", () => ({ items: [{ id: "m1", name: "Heat", category: "action", tmdb: null }], hasMore: false }));
    const writes = holdPrefsWrites(stores());
    const open = () => draw(createElement(MemoryRouter, null, createElement(PlaylistMode, { kind: "movie", category: "action", onCategory: () => {} })));
    let drawn = await open();
    await settle();
    await act(async () => drawn.container.querySelector<HTMLButtonElement>(".vod-pin")!.click());
    await settle();
    expect(writes.length).toBe(1);
    // The user leaves and comes back while that write is still out.
    await drawn.unmount();
    drawn = await open();
    await settle();
    const star = () => drawn.container.querySelector<HTMLButtonElement>("button[aria-label$='Heat']")!;
    writes[0].answer.resolve(null);
    await settle();
    expect(drawn.container.querySelector(".vod-pin")!.getAttribute("aria-pressed")).toBe("true");
    await act(async () => star().click());
    await settle();
    writes[1].answer.resolve(null);
    await settle();
    expect(prefs.get(KEY)).toMatchObject({ byPlaylist: { [URL]: { movieCategories: ["action"], favoriteMovieIds: ["m1", "old"] } } });
    await drawn.unmount();
  });
});

describe("the playlist mode's favourites as stored", () => {
  // The native store keeps the entries of at most 8 playlists and refuses a write that holds more.
  const REFUSED = "On-demand favourites are kept for at most 8 playlists";
  const entries = (ids: number[]) => Object.fromEntries(ids.map((id) => [String(id), { v: 1, movieCategories: [`c${id}`] }]));

  async function openPlaylist(native: ReturnType<typeof stores>["native"], prefs: Map<string, unknown>, listed: number[]) {
    cacheCategories("movie", "9", [{ key: "action", name: "Action", count: 1 }]);
    native
      .on("prefs_set", ({ key, value }) => {
        const byPlaylist = (value as { byPlaylist?: object }).byPlaylist ?? {};
        if (Object.keys(byPlaylist).length > 8) throw REFUSED;
        prefs.set(String(key), value);
        return null;
      })
      .on("playlists_list", () => listed.map((id) => ({ id, name: `P${id}`, playlistType: "xc_api", isActive: true, enabledAsMediaSource: id === 9, isPrimaryLiveTv: false, catalogCached: true })))
      .on("playlists_vod_page", () => ({ items: [{ id: "m1", name: "Heat", category: "action", tmdb: null }], hasMore: false }));
    const drawn = await draw(
      createElement(MemoryRouter, null, createElement(PlaylistMode, { kind: "movie", category: "action", onCategory: () => {} })),
    );
    await settle();
    return drawn;
  }

  it("a pin of a ninth playlist drops the entries of playlists that are gone and is stored", async () => {
    const { native, prefs } = stores();
    prefs.set(KEY, { v: 1, byPlaylist: entries([1, 2, 3, 4, 5, 6, 7, 8]) });
    const drawn = await openPlaylist(native, prefs, [2, 5, 9]);
    const pin = () => drawn.container.querySelector<HTMLButtonElement>(".vod-pin")!;
    await act(async () => pin().click());
    await settle();
    expect(Object.keys((prefs.get(KEY) as { byPlaylist: object }).byPlaylist).sort()).toEqual(["2", "5", "9"]);
    expect(prefs.get(KEY)).toMatchObject({ byPlaylist: { "9": { movieCategories: ["action"] }, "2": { movieCategories: ["c2"] } } });
    expect(pin().getAttribute("aria-pressed")).toBe("true");
    expect(drawn.container.querySelector(".error-line")).toBeNull();
    await drawn.unmount();
  });

  it("a pin or star the store cannot keep goes back and shows native's text", async () => {
    const { native, prefs } = stores();
    const before = { v: 1, byPlaylist: entries([1, 2, 3, 4, 5, 6, 7, 8]) };
    prefs.set(KEY, before);
    const drawn = await openPlaylist(native, prefs, [1, 2, 3, 4, 5, 6, 7, 8, 9]);
    const pin = () => drawn.container.querySelector<HTMLButtonElement>(".vod-pin")!;
    const star = () => drawn.container.querySelector<HTMLButtonElement>("button[aria-label$='Heat']")!;
    await act(async () => pin().click());
    await settle();
    expect(pin().getAttribute("aria-pressed")).toBe("false");
    expect(drawn.container.querySelector(".error-line")?.textContent).toBe(REFUSED);
    await act(async () => star().click());
    await settle();
    expect([star().getAttribute("aria-pressed"), star().getAttribute("aria-label")]).toEqual(["false", "Favorite Heat"]);
    expect(prefs.get(KEY)).toEqual(before);

    // Once the other playlists are gone, the same press is stored and the line is empty again.
    native.on("playlists_list", () => [{ id: 9, name: "P9", playlistType: "xc_api", isActive: true, enabledAsMediaSource: true, isPrimaryLiveTv: false, catalogCached: true }]);
    await act(async () => star().click());
    await settle();
    expect(star().getAttribute("aria-label")).toBe("Unfavorite Heat");
    expect(drawn.container.querySelector(".error-line")).toBeNull();
    expect(prefs.get(KEY)).toEqual({ v: 1, byPlaylist: { "9": { v: 1, movieCategories: [], seriesCategories: [], favoriteMovieIds: ["m1"], favoriteSeriesIds: [] } } });
    await drawn.unmount();
  });
});

describe("the playlist mode on the discover screen", () => {
  const ACCOUNT_ONE = { signedIn: true, sessionKind: "account", email: "one@example.com", isKidProfile: false };
  const status = (extra: object) => ({ ...ACCOUNT_ONE, ...extra });
  // What native answers for the profile in use: profile A shows adult titles, B hides them,
  // and the other account's media source is another playlist.
  const catalogueOf: Record<string, { playlistUrl: string; categories: { key: string; name: string; count: number }[] }> = {
    a: { playlistUrl: "7", categories: [{ key: "action", name: "Action", count: 2 }, { key: "adult", name: "Adult XXX", count: 1 }] },
    b: { playlistUrl: "7", categories: [{ key: "action", name: "Action", count: 2 }] },
    x: { playlistUrl: "9", categories: [{ key: "drama", name: "Drama", count: 3 }] },
  };

  function nativeFor(native: ReturnType<typeof stores>["native"], profile: { id: string }) {
    native
      .on("discover_genres", () => ({ genres: [] }))
      .on("discover_cloud_rails", () => [])
      .on("discover_fetch", () => ({ page: 1, totalPages: 1, items: [] }))
      .on("playlists_vod_available", () => ({ available: true, hidden: false, playlistUrl: catalogueOf[profile.id].playlistUrl }))
      .on("playlists_vod_categories", () => ({ hidden: false, ...catalogueOf[profile.id] }))
      .on("playlists_vod_page", () => ({ items: [{ id: "m1", name: "Heat", category: "action", tmdb: null }], hasMore: false }));
  }

  /** Selects the profile as the profile screens do: native's status becomes the page's session. */
  async function select(native: ReturnType<typeof stores>["native"], profile: { id: string }, statusOf: object | null) {
    profile.id = statusOf ? String((statusOf as { profileId: string }).profileId) : profile.id;
    native.on("auth_get_status", () => statusOf ?? { signedIn: false, sessionKind: "none" });
    setSession(statusOf ? await restoreSession() : null);
  }

  async function openDiscover(path: string) {
    const drawn = await draw(
      createElement(
        MemoryRouter,
        { initialEntries: [path], future: ROUTER_FUTURE },
        createElement(Routes, null, createElement(Route, { path: "/discover/:kind", element: createElement(DiscoverScreen) })),
      ),
    );
    await settle(10);
    const playlistTab = [...drawn.container.querySelectorAll<HTMLButtonElement>("button[role=tab]")].find((b) => b.textContent === "Playlist");
    if (playlistTab?.getAttribute("aria-selected") === "false") {
      await act(async () => playlistTab.click());
      await settle(10);
    }
    return drawn;
  }

  const categoriesShown = (drawn: Awaited<ReturnType<typeof draw>>) =>
    [...drawn.container.querySelectorAll(".playlist-mode .filter:first-child select option")].map((o) => o.textContent).filter((t) => t !== "Pick a category");

  /** Profile A's first visit to Discover › Movies › Playlist: its categories, adult included. */
  async function firstVisit() {
    const { native } = stores();
    const profile = { id: "a" };
    nativeFor(native, profile);
    await select(native, profile, status({ profileId: "a" }));
    const drawn = await openDiscover("/discover/movie");
    expect(categoriesShown(drawn)).toEqual(["Action", "Adult XXX"]);
    await drawn.unmount();
    return { native, profile };
  }

  /** Pins Drama on the drawn screen: it is stored under the playlist that answered it. */
  async function pinDramaUnder(drawn: Awaited<ReturnType<typeof draw>>, playlistUrl: string) {
    await act(async () => drawn.container.querySelector<HTMLButtonElement>("button[aria-label='Pin Drama']")!.click());
    await settle();
    expect(Object.keys((stores().prefs.get(KEY) as { byPlaylist: object }).byPlaylist)).toEqual([playlistUrl]);
  }

  it("asks again for another profile and another account, and pins under the playlist shown", async () => {
    const { native, profile } = await firstVisit();
    await select(native, profile, status({ profileId: "b" }));
    let drawn = await openDiscover("/discover/movie");
    expect([categoriesShown(drawn), native.callsOf("playlists_vod_categories").length]).toEqual([["Action"], 2]);
    await drawn.unmount();

    await select(native, profile, null);
    await select(native, profile, { ...status({ profileId: "x" }), email: "two@example.com" });
    drawn = await openDiscover("/discover/movie");
    expect(categoriesShown(drawn)).toEqual(["Drama"]);
    await pinDramaUnder(drawn, "9");
    await drawn.unmount();
  });

  it("asks again once the profile's content settings are written, so a hidden adult category goes", async () => {
    const { native } = await firstVisit();
    // Settings › Content hides adult titles: native's filter now leaves the adult category out.
    native.on("playlists_vod_categories", () => ({ hidden: false, ...catalogueOf.b }));
    await writeProfileRecord("a", "content", { ...PROFILE_DEFAULTS.content });
    const drawn = await openDiscover("/discover/movie");
    expect([categoriesShown(drawn), native.callsOf("playlists_vod_categories").length]).toEqual([["Action"], 2]);
    await drawn.unmount();
  });

  it("asks again once another playlist is the saved catalogue, and pins under it", async () => {
    const { profile } = await firstVisit();
    // Another playlist's import became the catalogue the native side reads.
    catalogueOf.a2 = catalogueOf.x;
    profile.id = "a2";
    const drawn = await openDiscover("/discover/movie");
    expect(categoriesShown(drawn)).toEqual(["Drama"]);
    await pinDramaUnder(drawn, "9");
    await drawn.unmount();
  });

  it("keeps no failed categories answer: its stars stay undone, and the next visit asks again", async () => {
    const { native, prefs } = stores();
    const profile = { id: "a" };
    nativeFor(native, profile);
    await select(native, profile, status({ profileId: "a" }));
    native.on("playlists_vod_categories", () => {
      throw "catalogue unreadable";
    });
    // As a home row's "View all" opens it.
    let drawn = await openDiscover("/discover/movie?category=action");
    const pin = () => drawn.container.querySelector<HTMLButtonElement>(".vod-pin")!;
    const star = () => drawn.container.querySelector<HTMLButtonElement>("button[aria-label$='Heat']")!;
    await act(async () => {
      pin().click();
      star().click();
    });
    await settle();
    expect([pin().disabled, pin().getAttribute("aria-pressed"), star().disabled, star().getAttribute("aria-pressed")]).toEqual([true, "false", true, "false"]);
    expect(native.callsOf("prefs_set")).toEqual([]);
    await drawn.unmount();

    native.on("playlists_vod_categories", () => ({ hidden: false, ...catalogueOf.a }));
    drawn = await openDiscover("/discover/movie?category=action");
    expect([native.callsOf("playlists_vod_categories").length, categoriesShown(drawn)]).toEqual([2, ["Action", "Adult XXX"]]);
    await act(async () => star().click());
    await settle();
    expect(prefs.get(KEY)).toMatchObject({ byPlaylist: { "7": { favoriteMovieIds: ["m1"] } } });
    await drawn.unmount();
  });
});
