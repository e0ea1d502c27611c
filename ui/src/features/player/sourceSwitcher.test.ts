// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, useSearchParams, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { toSourceItem } from "../streams/sourceRules";
import type { DebridResolveResult, StreamItemDto } from "../streams/streams";
import { readPlayerParams } from "./playerRoute";
import { SourceSwitcher } from "./SourceSwitcher";

vi.mock("./controller", () => ({ playerController: () => ({ getState: () => ({ position: 0, duration: 0 }) }) }));

function dto(id: string, over: Partial<StreamItemDto>): StreamItemDto {
  return {
    id, name: id, title: null, description: null, playUrl: null, infoHash: null, fileIdx: null, fileName: null, sizeBytes: null,
    playable: false, needsDebrid: false, trackers: [], externalUrl: null, provider: "Torrentio", candidates: [], headers: null, ...over,
  };
}

const ITEMS = [
  toSourceItem(dto("ready", { playUrl: "http://h/ready.mp4", playable: true }), "addon"),
  toSourceItem(dto("m1", { needsDebrid: true, infoHash: "aaa" }), "addon"),
  toSourceItem(dto("m2", { needsDebrid: true, infoHash: "bbb" }), "addon"),
];
const episode = (n: number) => `/player?url=http%3A%2F%2Fh%2Fe${n}.mp4&title=Show&itemId=tmdb%3Atv%3A5&type=series&season=1&episode=${n}`;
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

function Player() {
  const [search] = useSearchParams();
  return createElement(SourceSwitcher, { params: readPlayerParams(search), earlyItems: ITEMS });
}

beforeEach(async () => {
  links = [];
  native = new FakeBridge().on("debrid_resolve", () => {
    links.push(deferred<DebridResolveResult>());
    return links[links.length - 1].promise;
  });
  vi.stubGlobal("__BRIVANTA__", native);
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: ["/", episode(1)], initialIndex: 1, future: { v7_startTransition: true, v7_relativeSplatPath: true } },
      createElement(Where),
      createElement(Routes, null, createElement(Route, { path: "/", element: "home" }), createElement(Route, { path: "/player", element: createElement(Player) })),
    ),
  );
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.unstubAllGlobals();
});

async function choose(id: string) {
  const index = ITEMS.findIndex((i) => i.id === id);
  await act(async () => document.body.querySelectorAll<HTMLElement>(".player-switch button")[index].click());
}

const playing = () => new URLSearchParams(here.split("?")[1] ?? "").get("url");

describe("source switcher", () => {
  it.each<[string, () => Promise<void>, () => void]>([
    ["Back", () => act(async () => steer(-1)), () => expect(here).toBe("/")],
    ["Home", () => act(async () => steer("/")), () => expect(here).toBe("/")],
    ["Next", () => act(async () => steer(episode(2))), () => expect(here).toBe(episode(2))],
    ["another source was chosen", () => choose("ready"), () => expect(playing()).toBe("http://h/ready.mp4")],
  ])("a debrid link that lands after %s replaces no route", async (_, move, check) => {
    await choose("m1");
    await move();
    links[0].resolve(LINK);
    await settle();
    check();
  });

  it("runs one debrid resolution at a time and switches to its link", async () => {
    await choose("m1");
    await choose("m2");
    expect(native.callsOf("debrid_resolve")).toHaveLength(1);
    links[0].resolve(LINK);
    await settle();
    expect(playing()).toBe("http://cdn/m1.mkv");
  });
});
