// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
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
});
