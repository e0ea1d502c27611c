// @vitest-environment happy-dom
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CatalogRow, TitleCard } from "./catalog";
import { setDataMode } from "../../shared/dataMode";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { deferred } from "../../shared/testing/deferred";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { CatalogScreen } from "./CatalogScreen";
import { HomeScreen } from "./HomeScreen";
import { PosterCard } from "./PosterCard";
import { ROW } from "./rows";
import { resetWatchState, watchedSet } from "./watchState";

const stores = useNativeStores();

function card(id: string, extra: Partial<TitleCard> = {}): TitleCard {
  return { id, title: `Title ${id}`, poster: null, backdrop: null, year: 2020, type: "movie", overview: "", tmdb: id.replace(/\D/g, "") || "7", imdb: null, ...extra };
}
const row = (id: string, ...items: TitleCard[]): CatalogRow => ({ id, title: id === ROW.watchlist ? "Watchlist" : id, items });

beforeEach(() => {
  resetWatchState();
  setDataMode("api");
  stores().native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p1", profileName: "P", isKidProfile: false }));
});

let drawn: Drawn | null = null;
afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});


/** Draws `screen` at `path` of a router, as the route table would. */
async function show(path: string, route: string, screen: () => JSX.Element): Promise<Drawn> {
  drawn = await draw(
    createElement(MemoryRouter, { initialEntries: [path], future: ROUTER_FUTURE }, createElement(Routes, null, createElement(Route, { path: route, element: createElement(screen) }))),
  );
  return drawn;
}

const button = (root: Drawn, label: string) => root.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`);
const buttonNamed = (root: Drawn, text: string) => [...root.container.querySelectorAll("button")].find((b) => b.textContent === text);
const press = (el: HTMLElement | null | undefined) => act(async () => el?.click());

describe("a poster card's watched toggle", () => {
  it("follows the watched set after an unmark, also for a card marked watched when the rows were prepared, and the next press marks", async () => {
    const { native } = stores();
    // as preparation leaves it: the title in the watched set and the card marked
    watchedSet.replace(["tmdb:movie:8"], new Map());
    const answers = [[], [{ id: "tmdb:movie:8", season: null, episode: null }]];
    native.on("watched_toggle", () => answers.shift());
    const root = await show("/", "/", () => createElement(PosterCard, { item: card("tmdb:movie:8", { watched: true }) }));
    expect(root.container.textContent).toContain("Watched");

    await press(button(root, "Mark as unwatched"));
    await settle();
    expect([root.container.textContent?.includes("Watched"), button(root, "Mark as watched") !== null]).toEqual([false, true]);

    await press(button(root, "Mark as watched"));
    await settle();
    expect(native.callsOf("watched_toggle").map((c) => (c.args?.request as { add: boolean }).add)).toEqual([false, true]);
    expect(button(root, "Mark as unwatched")).not.toBeNull();
  });
});

describe("the watchlist page", () => {
  it("brings a title back, with its count, when its removal fails", async () => {
    const { native, cache } = stores();
    const rows = [row(ROW.watchlist, card("tmdb:movie:1"), card("tmdb:movie:2")), row("provider:a", card("tmdb:movie:3"))];
    cache.set("home.v4:p1", JSON.stringify(rows));
    native.on("home_fetch", () => ({ rows, partial: false }));
    const removal = deferred<unknown>();
    native.on("watchlist_toggle", () => removal.promise);
    const root = await show(`/catalog/${encodeURIComponent(ROW.watchlist)}`, "/catalog/:rowId", CatalogScreen);
    await settle();
    const titles = () => [...root.container.querySelectorAll("[data-title-id]")].map((el) => el.getAttribute("data-title-id"));
    const count = () => [...root.container.querySelectorAll(".badge")].map((el) => el.textContent).find((t) => t?.endsWith(" titles"));
    expect([titles(), count()]).toEqual([["tmdb:movie:1", "tmdb:movie:2"], "2 titles"]);

    await press(root.container.querySelector<HTMLElement>('[data-title-id="tmdb:movie:1"] button[aria-label="Remove from Watchlist"]'));
    expect([titles(), count()]).toEqual([["tmdb:movie:2"], "1 titles"]);

    removal.reject("Watchlist is unavailable");
    await settle();
    expect([titles(), count()]).toEqual([["tmdb:movie:1", "tmdb:movie:2"], "2 titles"]);
  });
});

describe("Home's Refresh", () => {
  it("stays Refreshing… until the newest load ends, whatever an older one does", async () => {
    const { native, cache } = stores();
    cache.set("home.v4:p1", JSON.stringify([row("provider:a", card("tmdb:movie:3"))]));
    const fetches: ReturnType<typeof deferred<unknown>>[] = [];
    native.on("home_fetch", () => {
      const d = deferred<unknown>();
      fetches.push(d);
      return d.promise;
    });
    const root = await show("/", "/", HomeScreen);
    await settle();
    const answer = { rows: [row("provider:a", card("tmdb:movie:3"))], partial: false };
    fetches.shift()?.resolve(answer); // the background fetch behind the cached rows

    await press(buttonNamed(root, "Refresh"));
    await act(async () => void native.emit("brivanta://tracker-sync", { changed: true }));
    await vi.waitFor(() => expect(fetches).toHaveLength(2));
    fetches[0].resolve(answer);
    await settle();
    expect(buttonNamed(root, "Refreshing…")?.disabled).toBe(true);

    fetches[1].resolve(answer);
    await settle();
    expect(buttonNamed(root, "Refresh")?.disabled).toBe(false);
  });
});

describe("Home's personal rows after a partial answer", () => {
  it("a title taken off the watchlist on Home stays off after a Refresh whose answer is partial", async () => {
    const { native, cache } = stores();
    cache.set("home.v4:p1", JSON.stringify([row(ROW.watchlist, card("tmdb:movie:1")), row("provider:a", card("tmdb:movie:3"))]));
    const fetches: ReturnType<typeof deferred<unknown>>[] = [];
    native.on("home_fetch", () => {
      const d = deferred<unknown>();
      fetches.push(d);
      return d.promise;
    });
    native.on("watchlist_toggle", () => ({ inWatchlist: false, watchlistId: null }));
    const root = await show("/", "/", HomeScreen);
    await settle();
    const shown = () => [...root.container.querySelectorAll("[data-title-id]")].map((el) => el.getAttribute("data-title-id"));
    expect(shown()).toContain("tmdb:movie:1");

    await press(root.container.querySelector<HTMLElement>('[data-title-id="tmdb:movie:1"] button[aria-label="Remove from Watchlist"]'));
    await settle();
    expect(native.callsOf("watchlist_toggle")).toHaveLength(1);
    await press(buttonNamed(root, "Refresh"));
    await vi.waitFor(() => expect(fetches).toHaveLength(2));
    // the watchlist source failed this time: the answer is partial and has no watchlist row
    fetches[1].resolve({ rows: [row("provider:a", card("tmdb:movie:3"))], partial: true });
    await settle();
    expect(buttonNamed(root, "Refresh")?.disabled).toBe(false);
    expect(shown()).not.toContain("tmdb:movie:1");
  });
});

describe("Home's place under rows that come later", () => {
  const LIVE_ROW = "playlist:favorite:livetv";
  const PLAYLIST_ROW = "playlist:category:movie:action";
  afterEach(() => sessionStorage.clear());

  /** A world whose live rails and pinned playlist rows are drawn above the catalogue rails. */
  function laterRowsWorld(late: "live_channels" | "playlists_vod_browse") {
    const { native, cache, prefs } = stores();
    cache.set("home.v4:p1", JSON.stringify([row("provider:a", card("tmdb:movie:3")), row("provider:b", card("tmdb:movie:4"))]));
    native.on("home_fetch", () => new Promise(() => {}));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    prefs.set("settings.profile.p1.live.v1", { v: 1, favoriteCategories: [], hiddenCategories: [], favoriteChannelIds: ["live:1:7"], hiddenChannelIds: [] });
    prefs.set("settings.device.playlistVod.v1", { v: 1, byPlaylist: { "7": { movieCategories: ["action"] } } });
    const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
      live_channels: () => ({ channels: [{ id: "live:1:7", name: "One", group: "News", streamId: 7, url: "http://h/7.ts" }], source: "primary:P" }),
      playlists_vod_browse: ({ kind, category }) => ({
        hidden: false,
        playlistUrl: "7",
        categories: kind === "movie" ? [{ key: "action", name: "Action", count: 1 }] : [],
        items: category === "action" ? [{ id: "m1", name: "Heat", category: "action", tmdb: null }] : [],
      }),
    };
    const gate = deferred<void>();
    for (const [cmd, answer] of Object.entries(answers)) native.on(cmd, (args) => (cmd === late ? gate.promise.then(() => answer(args)) : answer(args)));
    return gate;
  }

  it.each([
    ["the live rails", "live_channels" as const],
    ["the pinned playlist rows", "playlists_vod_browse" as const],
  ])("waits for %s before the saved place is brought back", async (_, late) => {
    const gate = laterRowsWorld(late);
    sessionStorage.setItem("brivanta.home.scrollY", "1400");
    const restores: { y: number; rows: string[] }[] = [];
    vi.stubGlobal("scrollTo", (_x: number, y: number) => {
      restores.push({ y, rows: [...document.querySelectorAll("[data-row-id]")].map((el) => el.getAttribute("data-row-id")!) });
    });
    const root = await show("/", "/", HomeScreen);
    await settle(10);
    expect(root.container.querySelector('[data-row-id="provider:b"]')).not.toBeNull();
    expect(restores).toEqual([]);

    gate.resolve();
    await vi.waitFor(() => expect(restores).toHaveLength(1));
    expect(restores[0].y).toBe(1400);
    expect(restores[0].rows).toEqual(expect.arrayContaining([LIVE_ROW, PLAYLIST_ROW, "provider:b"]));
  });

  it.each([
    ["the wheel", () => new WheelEvent("wheel", { deltaY: 120, bubbles: true })],
    ["a scroll key", () => new KeyboardEvent("keydown", { key: "PageDown", bubbles: true })],
  ])("does not bring the saved place back over a move by %s made while the later rows came", async (_, move) => {
    const gate = laterRowsWorld("live_channels");
    sessionStorage.setItem("brivanta.home.scrollY", "1400");
    const restores: number[] = [];
    vi.stubGlobal("scrollTo", (_x: number, y: number) => restores.push(y));
    await show("/", "/", HomeScreen);
    await settle(10);

    // the user moves the page to 300 before the live rails come
    await act(async () => {
      document.body.dispatchEvent(move());
      vi.stubGlobal("scrollY", 300);
      globalThis.dispatchEvent(new Event("scroll"));
    });
    gate.resolve();
    await vi.waitFor(() => expect(document.querySelector(`[data-row-id="${LIVE_ROW}"]`)).not.toBeNull());
    await settle(10);
    expect(restores).toEqual([]);
    expect(sessionStorage.getItem("brivanta.home.scrollY")).toBe("300");
  });
});
