// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { SourcesScreen } from "./SourcesScreen";
import type { DebridResolveResult, StreamItemDto } from "./streams";

vi.mock("./usePlayGate", () => ({ usePlayGate: () => ({ kind: "allowed" }) }));
vi.mock(import("../detail/detailStore"), async (original) => ({ ...(await original()), loadDetail: async () => null }));

function dto(id: string, over: Partial<StreamItemDto>): StreamItemDto {
  return {
    id, name: id, title: null, description: null, playUrl: null, infoHash: null, fileIdx: null, fileName: null, sizeBytes: null,
    playable: false, needsDebrid: false, trackers: [], externalUrl: null, provider: "Torrentio", candidates: [], headers: null, ...over,
  };
}

const GROUP = {
  kind: "ADDON",
  label: "Torrentio",
  error: null,
  items: [
    dto("ready", { playUrl: "http://h/ready.mp4", playable: true }),
    dto("m1", { needsDebrid: true, infoHash: "aaa" }),
    dto("m2", { needsDebrid: true, infoHash: "bbb" }),
  ],
};
const SOURCES = "/sources/tmdb%3Amovie%3A7";
const LINK: DebridResolveResult = { playUrl: "http://cdn/m1.mkv", resolver: "torbox", fileName: null, torrentId: null, fileId: null, cached: true };

let native: FakeBridge;
let links: Deferred<DebridResolveResult>[];
let drawn: Drawn | null = null;
let steer: NavigateFunction;
let here = "";

function Where() {
  const location = useLocation();
  steer = useNavigate();
  here = location.pathname + location.search;
  return null;
}

beforeEach(async () => {
  links = [];
  native = new FakeBridge()
    .on("sources_resolve", () => ({ groups: [GROUP], message: null }))
    .on("debrid_resolve", () => {
      links.push(deferred<DebridResolveResult>());
      return links[links.length - 1].promise;
    });
  vi.stubGlobal("__BRIVANTA__", native);
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: ["/", `${SOURCES}?season=1&episode=1`], initialIndex: 1, future: { v7_startTransition: true, v7_relativeSplatPath: true } },
      createElement(Where),
      createElement(Routes, null, createElement(Route, { path: "/", element: "home" }), createElement(Route, { path: "/sources/:id", element: createElement(SourcesScreen) }), createElement(Route, { path: "/player", element: "player" })),
    ),
  );
  await settle();
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.unstubAllGlobals();
});

const press = (text: string) =>
  act(async () => [...document.body.querySelectorAll("button")].find((b) => b.textContent?.includes(text))!.click());

const choose = (id: string) =>
  act(async () =>
    [...document.body.querySelectorAll<HTMLElement>(".sources-item__button")].find((b) => b.querySelector(".sources-item__name")?.textContent === id)!.click(),
  );

const playedUrl = () => new URLSearchParams(here.split("?")[1] ?? "").get("url");

describe("sources screen", () => {
  it.each<[string, () => Promise<void>, (where: string) => void]>([
    ["← Back", () => press("← Back"), (where) => expect(where).toBe("/")],
    ["Play on a ready item", () => choose("ready"), () => expect(playedUrl()).toBe("http://h/ready.mp4")],
    ["another episode", () => act(async () => steer(`${SOURCES}?season=1&episode=2`)), (where) => expect(where).toBe(`${SOURCES}?season=1&episode=2`)],
  ])("a debrid link that lands after %s opens no player", async (_, move, check) => {
    await choose("m1");
    await move();
    await settle();
    links[0].resolve(LINK);
    await settle();
    check(here);
  });

  it("runs one debrid resolution at a time and plays its link", async () => {
    await choose("m1");
    await choose("m1");
    await choose("m2");
    expect(native.callsOf("debrid_resolve").map((c) => (c.args?.request as { infoHash: string }).infoHash)).toEqual(["aaa"]);
    links[0].resolve(LINK);
    await settle();
    expect(playedUrl()).toBe("http://cdn/m1.mkv");
  });
});
