// @vitest-environment happy-dom
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetSessionForTests, setSession } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { PlayGateProvider } from "./PlayGateProvider";
import { usePlaybackStart } from "./usePlaybackStart";

const TITLE = { id: "tmdb:movie:7", title: "Seven", year: 1995, type: "movie" as const };

let native: FakeBridge;
let playlists: Deferred<unknown[]>[];
let drawn: Drawn;
let steer: NavigateFunction;
let here = "";

function Where() {
  const location = useLocation();
  steer = useNavigate();
  here = location.pathname;
  return null;
}

function Card() {
  const start = usePlaybackStart();
  return createElement(
    "div",
    null,
    createElement("button", { type: "button", onClick: () => void start.play(TITLE) }, "Play"),
    createElement("button", { type: "button", onClick: () => void start.sources(TITLE) }, "Sources"),
  );
}

beforeEach(async () => {
  playlists = [];
  native = new FakeBridge()
    .on("playlists_list", () => {
      playlists.push(deferred<unknown[]>());
      return playlists[playlists.length - 1].promise;
    })
    .on("thirdparties_list", () => [])
    .on("resolvers_list", () => [{ id: "r1" }])
    .on("prefs_get", () => null);
  vi.stubGlobal("__BRIVANTA__", native);
  setSession({ signedIn: true, sessionKind: "account", displayName: "A", profileId: "p1", isKidProfile: false, source: "cloud" });
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: ["/detail/7"], future: ROUTER_FUTURE },
      createElement(
        PlayGateProvider,
        null,
        createElement(Where),
        createElement(
          Routes,
          null,
          createElement(Route, { path: "/detail/:id", element: createElement(Card) }),
          createElement(Route, { path: "/search", element: "search" }),
          createElement(Route, { path: "/player", element: "player" }),
          createElement(Route, { path: "/sources/:id", element: "sources" }),
        ),
      ),
    ),
  );
});

afterEach(async () => {
  await drawn.unmount();
  vi.unstubAllGlobals();
  resetSessionForTests();
});

const press = (text: string) => act(async () => [...document.body.querySelectorAll("button")].find((b) => b.textContent === text)?.click());

describe("the play gate", () => {
  it.each(["Play", "Sources"])("drops a %s press whose check lands after its screen was left, and takes the next press", async (button) => {
    await press(button);
    await act(async () => steer("/search"));
    playlists[0].resolve([]);
    await settle();
    expect(here).toBe("/search");
    await act(async () => steer("/detail/7"));
    await press(button);
    playlists[1].resolve([]);
    await settle();
    expect(here).toBe(button === "Play" ? "/player" : "/sources/tmdb%3Amovie%3A7");
  });

  it.each(["Play", "Sources"])("takes a %s press on the next screen while the check of a left screen's press still runs", async (button) => {
    await press(button);
    await act(async () => steer("/search"));
    await act(async () => steer("/detail/7"));
    await press(button);
    expect(playlists).toHaveLength(2);
    playlists[1].resolve([]);
    await settle();
    expect(here).toBe(button === "Play" ? "/player" : "/sources/tmdb%3Amovie%3A7");
    playlists[0].resolve([]);
    await settle();
    expect(here).toBe(button === "Play" ? "/player" : "/sources/tmdb%3Amovie%3A7");
  });
});
