// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { describe, expect, it } from "vitest";
import { WindowedGrid } from "../../shared/components/WindowedGrid";
import { setSession } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { TitleCard } from "./catalog";
import { PosterCard } from "./PosterCard";

const stores = useNativeStores();

const card = (id: string, tmdb: string): TitleCard => ({ id, title: `Title ${id}`, poster: null, backdrop: null, year: 2020, type: "movie", overview: null, tmdb, imdb: null });
const first = card("tmdb:movie:1", "1");
const second = card("tmdb:movie:2", "2");

const grid = (items: TitleCard[]) =>
  createElement(MemoryRouter, null, createElement(WindowedGrid<TitleCard>, { items, keyOf: (t) => t.id, render: (t) => createElement(PosterCard, { item: t }) }));

describe("a poster card under the windowed grid", () => {
  it("dropped and drawn again while its watchlist request runs keeps both toggles disabled and sends no second request", async () => {
    setSession({ signedIn: true, sessionKind: "account", displayName: "Someone", isKidProfile: false, source: "cloud", profileId: "p1" });
    const { native } = stores();
    const answer = deferred<unknown>();
    native.on("watchlist_toggle", () => answer.promise);
    const drawn = await draw(grid([first, second]));
    const toggles = () => [...drawn.container.querySelectorAll<HTMLButtonElement>(`[data-title-id="${first.id}"] .poster-card__actions button`)].slice(1);
    const add = () => drawn.container.querySelector<HTMLButtonElement>(`[data-title-id="${first.id}"] [aria-label="Add to Watchlist"], [data-title-id="${first.id}"] [aria-label="Remove from Watchlist"]`)!;

    await act(async () => add().click());
    expect(toggles().map((b) => b.disabled)).toEqual([true, true]);
    // Out of view and back while the request runs.
    await drawn.redraw(grid([second]));
    expect(drawn.container.querySelector(`[data-title-id="${first.id}"]`)).toBeNull();
    await drawn.redraw(grid([first, second]));
    expect(toggles().map((b) => b.disabled)).toEqual([true, true]);
    await act(async () => add().click());
    expect(native.callsOf("watchlist_toggle")).toHaveLength(1);

    answer.resolve({ inWatchlist: true, watchlistId: "wl-1" });
    await settle();
    expect(toggles().map((b) => b.disabled)).toEqual([false, false]);
    await drawn.unmount();
  });
});
