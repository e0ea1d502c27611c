// @vitest-environment happy-dom
// Browse screens drawn through the route table's profile key: a screen that stays on screen
// while another profile comes in is drawn anew for it.

import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { HomeScreen } from "../features/browse/HomeScreen";
import { resetWatchState } from "../features/browse/watchState";
import { setDataMode } from "../shared/dataMode";
import { ROUTER_FUTURE } from "../shared/routing";
import { restoreSession, setSession } from "../shared/session";
import { draw, settle, type Drawn } from "../shared/testing/dom";
import { useNativeStores } from "../shared/testing/nativeStores";
import { keyedByProfile } from "./keyedRoute";

const stores = useNativeStores();
const status = (profileId: string) => ({ signedIn: true, sessionKind: "account", profileId, profileName: profileId, isKidProfile: false });
const film = { id: "tmdb:movie:22", title: "Second's film", poster: null, backdrop: null, year: 2020, type: "movie", overview: "", tmdb: "22", imdb: null };

let drawn: Drawn | null = null;
beforeEach(() => {
  resetWatchState();
  setDataMode("api");
});
afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

describe("Home when another profile comes in while it is drawn", () => {
  it("loads again for the next profile instead of waiting for ever on the previous profile's load", async () => {
    const { native } = stores();
    native.on("auth_get_status", () => status("p1"));
    setSession(await restoreSession());
    // The first profile's Home never answers; the next profile's answers its own rows.
    native.on("home_fetch", () => new Promise(() => {}));
    drawn = await draw(
      createElement(
        MemoryRouter,
        { initialEntries: ["/"], future: ROUTER_FUTURE },
        createElement(Routes, null, createElement(Route, { path: "/", element: keyedByProfile(createElement(HomeScreen)) })),
      ),
    );
    await settle();
    expect(drawn.container.textContent).toContain("Loading Home…");

    native.on("home_fetch", () => ({ rows: [{ id: "provider:two", title: "Two's row", items: [film] }], partial: false }));
    native.on("auth_get_status", () => status("p2"));
    await act(async () => setSession(await restoreSession()));
    await settle(10);
    expect(drawn.container.textContent).not.toContain("Loading Home…");
    expect(drawn.container.textContent).toContain("Second's film");
  });
});
