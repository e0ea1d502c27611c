// @vitest-environment happy-dom
// The player screen drawn over the page's one controller and a fake engine: what it reads
// when it opens over a stream another title left held, how a return carries on, and when the
// video surface is shown.

import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { PICTURE_ERROR } from "../../shared/brand";
import { resetSessionForTests } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { playerController } from "./controller";
import { fakeEngine } from "./fakeEngine";
import { PlayerScreen } from "./PlayerScreen";
import { preparePlayerPage } from "./screenTesting";
import { urlDigest } from "./urlHash";

// The controller is the page's one and keeps its engine listener: one native side for the file.
const native = new FakeBridge();
const engine = fakeEngine(native);
let detail = deferred<unknown>();
let lastLink = deferred<unknown>();
native.on("prefs_get", () => null).on("prefs_set", () => null).on("cache_read", () => null).on("cache_write", () => null);
native.on("playlists_list", () => [{ id: 1 }]).on("thirdparties_list", () => []).on("resolvers_list", () => []);
native.on("playback_insert", () => ({ ok: true }));
native.on("subtitles_resolve", () => ({ groups: [], noPackages: false, message: null }));
native.on("detail_fetch", () => detail.promise);
native.on("playback_last_link_get", () => lastLink.promise);
native.on("sources_resolve", () => new Promise(() => {}));

const A_URL = "http://media/a.mkv";
const B_URL = "http://media/b.mkv";
let drawn: Drawn | null = null;

beforeAll(() => {
  vi.stubGlobal("__BRIVANTA__", native);
});

beforeEach(async () => {
  detail = deferred<unknown>();
  lastLink = deferred<unknown>();
  await preparePlayerPage(native);
  native.calls.splice(0);
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  resetSessionForTests();
});

async function open(path: string): Promise<void> {
  drawn = await draw(
    createElement(MemoryRouter, { initialEntries: [path] }, createElement(Routes, null, createElement(Route, { path: "/player", element: createElement(PlayerScreen) }))),
  );
  await settle();
}

/** Title A plays at `position` of 3000 s, as it was left under the now-playing bar. */
async function holdA(position: number): Promise<void> {
  await playerController().load(A_URL, null, { kind: "ADDON", title: "A" });
  await plays(position, 3000);
  await playerController().pause();
  native.calls.splice(0);
}

/** The newest load plays at `position` of `duration` seconds, as the engine reports it. */
const plays = (position: number, duration: number) => act(async () => engine.plays(position, duration));
const posts = () => native.callsOf("playback_insert").map((c) => c.args?.request as { tmdb: string; progress: number; action: string });
const commands = () => native.calls.map((c) => c.cmd);
const player = (path: string) => `/player?${new URLSearchParams(path).toString()}`;

describe("a player opened for another title", () => {
  it("stops the held stream first and posts only its own title's percent", async () => {
    await holdA(2400);
    await open(player(`url=${B_URL}&title=B&tmdb=20&type=movie&resumePct=50&poster=http://img/b.jpg`));
    const cmds = commands();
    expect(cmds).toContain("player_stop");
    expect(cmds.indexOf("player_stop")).toBeLessThan(cmds.indexOf("player_load"));
    // B's wait plate shows while B has no first frame; nothing of A was posted or sought.
    expect(drawn?.container.querySelector(".player-plate")).not.toBeNull();
    expect(posts()).toEqual([]);
    expect(native.callsOf("player_seek")).toEqual([]);

    await plays(60, 600);
    await settle();
    expect(posts().map((p) => [p.tmdb, p.progress, p.action])).toEqual([["20", 10, "start"]]);
    // B's own resume point, from its own duration.
    expect(native.callsOf("player_seek").map((c) => c.args?.seconds ?? c.args?.position)).toEqual([300]);
  });

  it("a return carries the held stream on from where it is, not from the route's old start", async () => {
    await holdA(300);
    await open(player(`title=A&tmdb=10&type=movie&start=2400&resume=${urlDigest(A_URL)}`));
    expect(commands()).not.toContain("player_stop");
    expect(commands()).toContain("player_play");
    await plays(301, 3000);
    await settle();
    expect(native.callsOf("player_seek")).toEqual([]);
    expect(posts().map((p) => [p.tmdb, p.progress])).toEqual([["10", 10]]);
  });
});

describe("the wait plate", () => {
  it("a logo that arrives while the first frame is awaited brings the plate", async () => {
    await open(player(`url=${B_URL}&title=B&tmdb=20&type=movie&itemId=tmdb:movie:20`));
    expect(drawn?.container.querySelector(".player-plate")).toBeNull();
    await act(async () => detail.resolve({ logo: "http://img/logo.png" }));
    await settle();
    expect(drawn?.container.querySelector(".player-plate__logo")).not.toBeNull();
    await plays(1, 600);
    await settle();
    expect(drawn?.container.querySelector(".player-plate--leaving")).not.toBeNull();
  });

  it("broken artwork shows the picture-error image once", async () => {
    await open(player(`url=${B_URL}&title=B&tmdb=20&type=movie&poster=http://img/broken.jpg`));
    const art = drawn?.container.querySelector<HTMLImageElement>(".player-plate__art");
    expect(art).toBeTruthy();
    await act(async () => void art?.dispatchEvent(new Event("error")));
    expect(art?.getAttribute("src")).toBe(PICTURE_ERROR);
    art?.setAttribute("src", "http://img/other.jpg");
    await act(async () => void art?.dispatchEvent(new Event("error")));
    expect(art?.getAttribute("src")).toBe("http://img/other.jpg");
  });
});

describe("the video surface", () => {
  /** The surface's last word after everything settled: shown (bounds, visible) or hidden. */
  const surfaceShown = () => {
    const last = native.calls.filter((c) => c.cmd === "player_surface_hide" || c.cmd === "player_surface_set_bounds").at(-1);
    return last?.cmd === "player_surface_set_bounds" && last.args?.visible === true;
  };
  const passes = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  it("a plate whose fade runs no transition ends 1200 ms after the first frame, and the picture shows", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    drawn = await draw(
      createElement(
        MemoryRouter,
        { initialEntries: [player(`url=${B_URL}&title=B&tmdb=20&type=movie&backdrop=http://img/wide.jpg`)] },
        createElement(Routes, null, createElement(Route, { path: "/player", element: createElement(PlayerScreen) })),
      ),
    );
    await passes(100);
    await plays(0.5, 600);
    await passes(100);
    expect(drawn.container.querySelector(".player-plate--leaving")).not.toBeNull();
    // No transitionend comes: the plate was faded before its style applied.
    await passes(1100);
    expect(drawn.container.querySelector(".player-plate")).toBeNull();
    await passes(500);
    expect(surfaceShown()).toBe(true);
  });

  it.each([
    ["without artwork", "early=1&title=Clip&tmdb=30&type=movie"],
    ["whose plate faded at once", "early=1&title=Clip&tmdb=30&type=movie&backdrop=http://img/wide.jpg"],
  ])("an early auto-play %s shows its picture once it plays", async (_, route) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    drawn = await draw(
      createElement(MemoryRouter, { initialEntries: [player(route)] }, createElement(Routes, null, createElement(Route, { path: "/player", element: createElement(PlayerScreen) }))),
    );
    // The lookup finds the last link that played a while after the screen opened.
    await passes(1000);
    await act(async () => lastLink.resolve({ url: "http://media/last.mp4", lane: "addon", provider: "Hub", title: null, id: null, candidates: [], headers: null }));
    await passes(600);
    expect(native.callsOf("player_load")).toHaveLength(1);
    await plays(0.5, 600);
    await passes(100);
    // The plate's fade ends with its transition.
    const plate = drawn.container.querySelector(".player-plate");
    await act(async () => void plate?.dispatchEvent(new Event("transitionend", { bubbles: true })));
    await passes(2000);
    expect(surfaceShown()).toBe(true);
  });
});
