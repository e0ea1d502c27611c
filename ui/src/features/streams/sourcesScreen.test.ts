// @vitest-environment happy-dom
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { resetSessionForTests, setSession } from "../../shared/session";
import { SourcesScreen } from "./SourcesScreen";
import { holdDebridResolves, M1_LINK, READY_AND_MAGNETS, routeProbe, streamItem } from "./streamFixtures";
import type { DebridResolveResult } from "./streams";

vi.mock("./usePlayGate", () => ({ usePlayGate: () => ({ kind: "allowed" }) }));
vi.mock(import("../detail/detailStore"), async (original) => ({ ...(await original()), loadDetail: async () => null }));

const WEB_PAGE = "https://site.example/watch/7";
const GROUP = { kind: "ADDON", label: "Torrentio", error: null, items: [...READY_AND_MAGNETS, streamItem("web", { externalUrl: WEB_PAGE })] };
const SOURCES = "/sources/tmdb%3Amovie%3A7";
const account = (profileId: string) => ({ signedIn: true, sessionKind: "account" as const, displayName: "A", profileId, isKidProfile: false, source: "cloud" as const });

const route = routeProbe();
let native: FakeBridge;
let links: Deferred<DebridResolveResult>[];
let drawn: Drawn | null = null;

beforeEach(async () => {
  native = new FakeBridge().on("sources_resolve", () => ({ groups: [GROUP], message: null })).on("plugin:opener|open_url", () => null).on("prefs_get", () => null);
  links = holdDebridResolves(native);
  vi.stubGlobal("__BRIVANTA__", native);
  setSession(account("p1"));
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: ["/", `${SOURCES}?season=1&episode=1`], initialIndex: 1, future: ROUTER_FUTURE },
      createElement(route.Where),
      createElement(Routes, null, createElement(Route, { path: "/", element: "home" }), createElement(Route, { path: "/sources/:id", element: createElement(SourcesScreen) }), createElement(Route, { path: "/player", element: "player" })),
    ),
  );
  await settle();
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.unstubAllGlobals();
  resetSessionForTests();
});

const press = (text: string) =>
  act(async () => [...document.body.querySelectorAll("button")].find((b) => b.textContent?.includes(text))!.click());

const choose = (id: string) =>
  act(async () =>
    [...document.body.querySelectorAll<HTMLElement>(".sources-item__button")].find((b) => b.querySelector(".sources-item__name")?.textContent === id)!.click(),
  );

const playedUrl = () => route.param("url");
/** The text shown with item `id`: its button and the failure line under it. */
const itemText = (id: string) =>
  [...document.body.querySelectorAll<HTMLElement>(".sources-item")].find((b) => b.querySelector(".sources-item__name")?.textContent === id)?.textContent ?? "";

describe("sources screen", () => {
  it.each<[string, () => Promise<void>, (where: string) => void]>([
    ["← Back", () => press("← Back"), (where) => expect(where).toBe("/")],
    ["Play on a ready item", () => choose("ready"), () => expect(playedUrl()).toBe("http://h/ready.mp4")],
    ["another episode", () => act(async () => route.steer(`${SOURCES}?season=1&episode=2`)), (where) => expect(where).toBe(`${SOURCES}?season=1&episode=2`)],
    ["a switch to another profile", () => act(async () => setSession(account("p2"))), (where) => expect(where).toBe(`${SOURCES}?season=1&episode=1`)],
    ["a sign-out", () => act(async () => setSession(null)), (where) => expect(where).toBe(`${SOURCES}?season=1&episode=1`)],
  ])("a debrid link that lands after %s opens no player", async (_, move, check) => {
    await choose("m1");
    await move();
    await settle();
    links[0].resolve(M1_LINK);
    await settle();
    check(route.here);
  });

  it("runs one debrid resolution at a time and plays its link", async () => {
    await choose("m1");
    await choose("m1");
    await choose("m2");
    expect(native.callsOf("debrid_resolve").map((c) => (c.args?.request as { infoHash: string }).infoHash)).toEqual(["aaa"]);
    links[0].resolve(M1_LINK);
    await settle();
    expect(playedUrl()).toBe("http://cdn/m1.mkv");
  });

  it.each<[string, (link: Deferred<DebridResolveResult>) => void, () => void]>([
    ["plays its link", (link) => link.resolve(M1_LINK), () => expect(playedUrl()).toBe("http://cdn/m1.mkv")],
    [
      "shows its failure under its item",
      (link) => link.reject("No cached file on TorBox"),
      () => {
        expect(route.here.startsWith(SOURCES)).toBe(true);
        expect(itemText("m1")).toContain("No cached file on TorBox");
        expect(itemText("m2")).not.toContain("No cached file on TorBox");
      },
    ],
  ])("a resolution that runs while another item opens in the browser %s", async (_, answer, check) => {
    await choose("m1");
    await choose("web");
    await choose("m2");
    expect(native.callsOf("plugin:opener|open_url").map((c) => c.args?.url)).toEqual([WEB_PAGE]);
    expect(native.callsOf("debrid_resolve").map((c) => (c.args?.request as { infoHash: string }).infoHash)).toEqual(["aaa"]);
    expect(itemText("m1")).toContain("Resolving Debrid…");
    answer(links[0]);
    await settle();
    check();
  });
});
