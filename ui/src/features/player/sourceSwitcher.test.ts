// @vitest-environment happy-dom
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useSearchParams } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { resetSessionForTests, setSession } from "../../shared/session";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { toSourceItem } from "../streams/sourceRules";
import { holdDebridResolves, M1_LINK, READY_AND_MAGNETS, routeProbe } from "../streams/streamFixtures";
import type { DebridResolveResult } from "../streams/streams";
import { readPlayerParams } from "./playerRoute";
import { PLAYER_TEST_SESSION } from "./screenTesting";
import { SourceSwitcher } from "./SourceSwitcher";

vi.mock("./controller", () => ({ playerController: () => ({ getState: () => ({ position: 0, duration: 0 }) }) }));

const ITEMS = READY_AND_MAGNETS.map((item) => toSourceItem(item, "addon"));
const episode = (n: number) => `/player?url=http%3A%2F%2Fh%2Fe${n}.mp4&title=Show&itemId=tmdb%3Atv%3A5&type=series&season=1&episode=${n}`;

const route = routeProbe();
let native: FakeBridge;
let links: Deferred<DebridResolveResult>[];
let drawn: Drawn | null = null;

function Player() {
  const [search] = useSearchParams();
  return createElement(SourceSwitcher, { params: readPlayerParams(search), earlyItems: ITEMS });
}

beforeEach(async () => {
  native = new FakeBridge();
  links = holdDebridResolves(native);
  vi.stubGlobal("__BRIVANTA__", native);
  setSession(PLAYER_TEST_SESSION);
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: ["/", episode(1)], initialIndex: 1, future: ROUTER_FUTURE },
      createElement(route.Where),
      createElement(Routes, null, createElement(Route, { path: "/", element: "home" }), createElement(Route, { path: "/player", element: createElement(Player) })),
    ),
  );
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.unstubAllGlobals();
  resetSessionForTests();
});

async function choose(id: string) {
  const index = ITEMS.findIndex((i) => i.id === id);
  await act(async () => document.body.querySelectorAll<HTMLElement>(".player-switch button")[index].click());
}

const playing = () => route.param("url");

describe("source switcher", () => {
  it.each<[string, () => Promise<void>, () => void]>([
    ["Back", () => act(async () => route.steer(-1)), () => expect(route.here).toBe("/")],
    ["Home", () => act(async () => route.steer("/")), () => expect(route.here).toBe("/")],
    ["Next", () => act(async () => route.steer(episode(2))), () => expect(route.here).toBe(episode(2))],
    ["another source was chosen", () => choose("ready"), () => expect(playing()).toBe("http://h/ready.mp4")],
    ["another profile came in", () => act(async () => setSession({ ...PLAYER_TEST_SESSION, profileId: "p-kids", isKidProfile: true })), () => expect(route.here).toBe(episode(1))],
  ])("a debrid link that lands after %s replaces no route", async (_, move, check) => {
    await choose("m1");
    await move();
    links[0].resolve(M1_LINK);
    await settle();
    check();
  });

  it.each<[string, () => Promise<void>]>([
    ["Next", () => act(async () => route.steer(episode(2)))],
    ["an episode's end", () => act(async () => route.steer(episode(2), { replace: true }))],
  ])("after %s during a debrid resolution the new episode's torrent buttons are free again", async (_, move) => {
    await choose("m1");
    const torrents = () => [...document.body.querySelectorAll<HTMLButtonElement>(".player-switch button")].filter((b) => b.textContent?.includes("Resolve"));
    expect(torrents().map((b) => b.disabled)).toEqual([true, true]);
    await move();
    await settle();
    expect(torrents().map((b) => b.disabled)).toEqual([false, false]);
    await choose("m2");
    expect(native.callsOf("debrid_resolve")).toHaveLength(2);
    links[1].resolve({ ...M1_LINK, playUrl: "http://cdn/m2.mkv" });
    links[0].resolve(M1_LINK);
    await settle();
    expect(route.here.startsWith("/player?")).toBe(true);
    expect(playing()).toBe("http://cdn/m2.mkv");
    expect(route.param("episode")).toBe("2");
  });

  it("a debrid failure shows under its own episode only", async () => {
    await choose("m1");
    await act(async () => links[0].reject("TorBox: torrent not cached"));
    await settle();
    expect(document.body.querySelector(".player-switch")?.textContent).toContain("TorBox: torrent not cached");
    await act(async () => route.steer(episode(2)));
    await settle();
    expect(document.body.querySelector(".player-switch")?.textContent).not.toContain("TorBox: torrent not cached");
  });

  it("runs one debrid resolution at a time and switches to its link", async () => {
    await choose("m1");
    await choose("m2");
    expect(native.callsOf("debrid_resolve")).toHaveLength(1);
    links[0].resolve(M1_LINK);
    await settle();
    expect(playing()).toBe("http://cdn/m1.mkv");
  });
});
