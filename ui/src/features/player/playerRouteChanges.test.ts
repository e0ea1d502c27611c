// @vitest-environment happy-dom
// The player screen kept mounted while its route changes, with the real router over the
// page's one controller and a fake engine: Next and Back between two episodes, relative
// seeks while the engine knows no duration, a stream left under the now-playing bar when
// another profile comes in, an early lookup whose answer lands after the profile changed, the
// switch list and progress of an episode moved on from, and the keys while a slider has focus.

import { act, createElement, useLayoutEffect } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { resetSessionForTests, setSession, type PageSession } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { MemoryStorage } from "../../shared/testing/memoryStorage";
import { holdDebridResolves, M1_LINK, READY_AND_MAGNETS, streamItem } from "../streams/streamFixtures";
import { playerController } from "./controller";
import { fakeEngine } from "./fakeEngine";
import { NowPlayingBar } from "./NowPlayingBar";
import { PlayerScreen } from "./PlayerScreen";
import { playbackStash } from "./playerRoute";
import { PLAYER_TEST_SESSION, preparePlayerPage } from "./screenTesting";

// The controller is the page's one and keeps its engine listener: one native side for the file.
const native = new FakeBridge();
const engine = fakeEngine(native);
const E1_URL = "http://media/show/e1.mkv";
const E2_URL = "http://media/show/e2.mkv";
const MOVIE_URL = "http://media/film.mkv";
// The last link each episode played, as the native cache answers it; a test may hold one.
let lastLinkOf: (episode: number) => Promise<unknown> = async () => null;
const link = (url: string) => ({ url, lane: "addon", provider: "Hub", title: null, id: "last:addon", candidates: [], headers: null });
const show = {
  id: "tmdb:tv:77",
  title: "Show",
  type: "series",
  tmdb: "77",
  imdb: "tt77",
  poster: null,
  logo: null,
  backdrop: null,
  seasons: [{ seasonNumber: 1, name: "Season 1", episodeCount: 2, poster: null, episodes: [{ episodeNumber: 1 }, { episodeNumber: 2 }] }],
};
native.on("prefs_get", () => null).on("prefs_set", () => null).on("cache_read", () => null).on("cache_write", () => null);
native.on("playlists_list", () => [{ id: 1 }]).on("thirdparties_list", () => []).on("resolvers_list", () => []);
native.on("playback_insert", () => ({ ok: true }));
native.on("playback_last_link_put", () => null);
native.on("subtitles_resolve", () => ({ groups: [], noPackages: false, message: null }));
native.on("detail_fetch", ({ id }) => (id === show.id ? show : { ...show, id, seasons: [] }));
native.on("playback_last_link_get", ({ query }) => lastLinkOf(Number((query as { episode: number }).episode)));
const holdSources = () => native.on("sources_resolve", () => new Promise(() => {}));
holdSources();
// The session native holds, as auth_get_status answers it (the detail store restores it).
let status: PageSession | null = null;
native.on("auth_get_status", () => status ?? { signedIn: false, sessionKind: "none" });

const MAIN: PageSession = PLAYER_TEST_SESSION;
let drawn: Drawn | null = null;
let navigate: NavigateFunction = () => undefined;

function Navigator() {
  navigate = useNavigate();
  return null;
}

beforeAll(() => {
  vi.stubGlobal("__BRIVANTA__", native);
});

beforeEach(async () => {
  vi.stubGlobal("sessionStorage", new MemoryStorage());
  lastLinkOf = async (episode) => link(episode === 1 ? E1_URL : E2_URL);
  status = MAIN;
  holdSources();
  await preparePlayerPage(native, MAIN);
  native.calls.splice(0);
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.restoreAllMocks();
  resetSessionForTests();
});

/** The app's routes that matter here: the player, Home with its now-playing bar, the profile choice. */
async function open(path: string, ...more: ReturnType<typeof createElement>[]): Promise<void> {
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: [path], future: ROUTER_FUTURE },
      createElement(Navigator),
      ...more,
      createElement(
        Routes,
        null,
        createElement(Route, { path: "/player", element: createElement(PlayerScreen) }),
        createElement(Route, { path: "/", element: createElement("main", { "data-screen": "home" }, createElement(NowPlayingBar)) }),
        createElement(Route, { path: "/profiles", element: createElement("h1", null, "Who's watching?") }),
      ),
    ),
  );
  await settle();
}

/** A route change as the app makes it: the hash follows, so the screen that leaves sees where to. */
async function go(to: string | number): Promise<void> {
  await act(async () => {
    if (typeof to === "string") globalThis.location.hash = `#${to}`;
    navigate(to as string);
  });
  await settle();
}

/** The newest load plays at `position` of `duration` seconds, as the engine reports it. */
const plays = (position: number, duration: number | null, of?: number) => act(async () => engine.plays(position, duration, undefined, of));
const button = (text: string) => [...(drawn?.container.querySelectorAll("button") ?? [])].find((b) => b.textContent?.trim() === text);
const press = (text: string) => act(async () => void button(text)?.dispatchEvent(new MouseEvent("click", { bubbles: true })));
const heading = () => drawn?.container.querySelector(".player-title")?.textContent;
type Post = { season: number; episode: number; progress: number; action: string };
const posts = () => native.callsOf("playback_insert").map((c) => c.args?.request as Post);
const puts = () => native.callsOf("playback_last_link_put").map((c) => c.args?.request as { season: number; episode: number; url: string });
const seeks = () => native.callsOf("player_seek").map((c) => c.args?.seconds);
const commands = () => native.calls.map((c) => c.cmd);
const player = (query: string) => `/player?${new URLSearchParams(query).toString()}`;

describe("Next, then Back, on a mounted player", () => {
  it("Back plays the first episode's own load; its posts and last link name it with its own url", async () => {
    await open(player("early=1&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=1&start=40"));
    expect(engine.loads()).toEqual([E1_URL]);
    // E1 nears its end: Next shows.
    await plays(2450, 2500);
    await settle();
    await press("Next");
    await settle();
    expect(heading()).toBe("Show · S1 E2");
    expect(engine.loads()).toEqual([E1_URL, E2_URL]);
    await plays(5, 100);
    await plays(6, 100);
    await settle();
    const e2 = engine.generation();

    // Back: E1's last link is looked up while E2's stream still reports.
    const e1Link = deferred<unknown>();
    lastLinkOf = (episode) => (episode === 1 ? e1Link.promise : Promise.resolve(link(E2_URL)));
    native.calls.splice(0);
    await press("← Back");
    await settle();
    expect(heading()).toBe("Show · S1 E1");
    await plays(7, 100, e2);
    await settle();
    // E2 is left where it was watched to; nothing E2's stream still reports is posted.
    expect(posts().map((p) => [p.season, p.episode, p.progress, p.action])).toEqual([[1, 2, 6, "pause"]]);
    expect(puts()).toEqual([]);
    expect(seeks()).toEqual([]);
    expect(commands()).toContain("player_stop");
    expect(drawn?.container.querySelector(".player-time")?.textContent).toBe("0:00 / 0:00");

    await act(async () => e1Link.resolve(link(E1_URL)));
    await settle();
    expect(engine.loads()).toEqual([E1_URL]);
    expect(commands().lastIndexOf("player_stop")).toBeLessThan(commands().indexOf("player_load"));
    await plays(0.6, 2500);
    await plays(41, 2500);
    await settle();
    // E1's own resume point, its own percent, its own link.
    expect(seeks()).toEqual([40]);
    expect(posts().map((p) => [p.season, p.episode, p.progress, p.action])).toEqual([[1, 2, 6, "pause"], [1, 1, 1, "start"]]);
    expect(puts().map((p) => [p.season, p.episode, p.url])).toEqual([[1, 1, E1_URL]]);
  });
});

describe("Next, then Back, to a link route with a resume percent", () => {
  it("Back waits for its own play-gate answer and resumes the first episode where it was", async () => {
    const e1 = player(`url=${E1_URL}&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=1&resumePct=50`);
    await open(e1);
    await plays(0.6, 2500);
    await settle();
    expect(seeks()).toEqual([1250]);
    await plays(2450, 2500);
    await settle();
    await press("Next");
    await settle();
    await plays(5, 100);
    await settle();

    native.calls.splice(0);
    await press("← Back");
    await settle();
    expect(heading()).toBe("Show · S1 E1");
    expect(engine.loads().filter((u) => u === E1_URL)).toHaveLength(1);
    await plays(0.6, 2500);
    await settle();
    // The resume step is E1's own: the point it was left at, not a start from 0.
    expect(seeks()).toEqual([1250]);
  });
});

describe("Next pressed twice", () => {
  it("moves on once: Back returns to the first episode", async () => {
    await open(player("early=1&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=1"));
    await plays(2450, 2500);
    await settle();
    const next = button("Next");
    await act(async () => {
      next?.dispatchEvent(new MouseEvent("click", { bubbles: true }));
      next?.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
    await settle();
    expect(heading()).toBe("Show · S1 E2");
    await press("← Back");
    await settle();
    expect(heading()).toBe("Show · S1 E1");
  });
});

describe("relative seeks while the engine knows no duration", () => {
  it.each([
    ["→", () => act(async () => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }))), 510],
    ["Shift + ←", () => act(async () => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft", shiftKey: true, bubbles: true }))), 470],
    ["+10", () => press("+10"), 510],
    ["−10", () => press("−10"), 490],
  ])("%s moves from 500 s by its step and posts nothing", async (_, act_, target) => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(500, null);
    await settle();
    native.calls.splice(0);
    await act_();
    await settle();
    expect(seeks()).toEqual([target]);
    expect(posts()).toEqual([]);
  });

  it.each<[string, (bar: HTMLInputElement) => void]>([
    ["a release", (bar) => bar.dispatchEvent(new Event("pointerup", { bubbles: true }))],
    ["an arrow key", (bar) => bar.dispatchEvent(new KeyboardEvent("keyup", { key: "ArrowLeft", bubbles: true }))],
    ["End", (bar) => bar.dispatchEvent(new KeyboardEvent("keyup", { key: "End", bubbles: true }))],
  ])("%s on the bar does not move the stream to its 0–1 s span", async (_, commit) => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(500, null);
    await settle();
    native.calls.splice(0);
    const bar = drawn!.container.querySelector<HTMLInputElement>(".player-scrub")!;
    await act(async () => {
      bar.value = "1";
      bar.dispatchEvent(new Event("input", { bubbles: true }));
      commit(bar);
    });
    await settle();
    expect(seeks()).toEqual([]);
    expect(drawn?.container.querySelector(".player-time")?.textContent).toBe("8:20 / 0:00");
  });

  it("a committed seek on the bar posts pause at its target", async () => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(500, 1000);
    await settle();
    native.calls.splice(0);
    const bar = drawn?.container.querySelector<HTMLInputElement>(".player-scrub");
    await act(async () => {
      if (bar) bar.value = "750";
      bar?.dispatchEvent(new Event("pointerup", { bubbles: true }));
    });
    await settle();
    expect(seeks()).toEqual([750]);
    expect(posts().map((p) => [p.progress, p.action])).toEqual([[75, "pause"]]);
  });
});

describe("a stream held under the now-playing bar", () => {
  it.each([
    ["another profile is chosen", { ...MAIN, profileId: "p-kids", displayName: "Kids", isKidProfile: true }],
    ["the user signs out", null],
  ])("stops and leaves no bar when %s", async (_, next) => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(60, 600);
    await settle();
    await go("/");
    expect(drawn?.container.querySelector(".now-playing")).not.toBeNull();
    await go("/profiles");
    native.calls.splice(0);
    status = next;
    await act(async () => setSession(next));
    await go("/");
    expect(drawn?.container.querySelector(".now-playing")).toBeNull();
    expect(commands()).toContain("player_stop");
    expect(playerController().getState().url).toBeNull();
    expect(playbackStash.read()).toBeNull();
    // What the engine still reports of the film reaches no one.
    await plays(61, 600);
    await settle();
    expect(playerController().getState().url).toBeNull();
    expect(posts()).toEqual([]);
  });

  it.each([
    ["another profile comes in", { ...MAIN, profileId: "p-kids", displayName: "Kids", isKidProfile: true }],
    ["the user signs out", null],
  ])("a stream playing on the screen when %s is not left for Home's bar", async (_, next) => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(60, 600);
    await settle();
    status = next;
    await act(async () => setSession(next));
    native.calls.splice(0);
    await go("/");
    expect(drawn?.container.querySelector(".now-playing")).toBeNull();
    expect(playbackStash.read()).toBeNull();
    expect(commands()).toContain("player_stop");
    expect(playerController().getState().url).toBeNull();
  });
});

describe("an early lookup when the profile changes before its answer", () => {
  const KIDS: PageSession = { ...MAIN, profileId: "p-kids", displayName: "Kids", isKidProfile: true };
  const EPISODE_1 = player("early=1&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=1");
  let held: Deferred<unknown>;

  /** The first lookup's last link waits for the test; the lookups after it find none. */
  const holdLastLink = () => {
    held = deferred<unknown>();
    let asked = 0;
    lastLinkOf = () => (asked++ === 0 ? held.promise : new Promise(() => {}));
  };

  /** No last link; the add-on's group offers one magnet, whose debrid link waits for the test. */
  const holdDebrid = () => {
    lastLinkOf = async () => null;
    const links = holdDebridResolves(native);
    let first: string | null = null;
    native.on("sources_resolve", ({ request }) => {
      first ??= (request as { requestId: string }).requestId;
      if (first === (request as { requestId: string }).requestId) {
        queueMicrotask(() =>
          native.emit("sources-resolve-progress", {
            requestId: first,
            group: { kind: "ADDON", label: "Torrentio", items: [READY_AND_MAGNETS[1]], error: null },
            done: true,
            message: null,
          }),
        );
      }
      return new Promise(() => {});
    });
    return () => links[0]?.resolve(M1_LINK);
  };

  /** Lets the answer's own steps run inside one act, before the screen draws again. */
  const beforeTheDraw = async () => {
    for (let i = 0; i < 50; i++) await Promise.resolve();
  };
  const cases = ["its last link", "its debrid link"].flatMap((what) =>
    [["another profile is chosen", KIDS] as const, ["the user signs out", null] as const].flatMap(([change, next]) =>
      [false, true].map((sameTurn) => [what, change, sameTurn ? "before the screen draws again" : "after the screen drew again", next, sameTurn] as const),
    ),
  );

  it.each(cases)("%s plays nothing when %s and it lands %s", async (what, _, __, next, sameTurn) => {
    let answer: () => void;
    if (what === "its last link") {
      holdLastLink();
      answer = () => held.resolve(link(E1_URL));
    } else {
      answer = holdDebrid();
    }
    await open(EPISODE_1);
    if (what === "its debrid link") expect(native.callsOf("debrid_resolve")).toHaveLength(1);
    status = next;
    if (sameTurn) {
      await act(async () => {
        setSession(next);
        answer();
        await beforeTheDraw();
      });
    } else {
      await act(async () => setSession(next));
      await settle();
      await act(async () => answer());
    }
    await settle();
    expect(engine.loads()).toEqual([]);
    expect(native.callsOf("player_load")).toEqual([]);
  });

  it("looks up again for the profile now in use, which plays its own last link", async () => {
    holdLastLink();
    await open(EPISODE_1);
    lastLinkOf = async () => link(E2_URL);
    status = KIDS;
    await act(async () => setSession(KIDS));
    await settle();
    await act(async () => held.resolve(link(E1_URL)));
    await settle();
    expect(engine.loads()).toEqual([E2_URL]);
  });
});

describe("two Play / Pause presses close together", () => {
  const twice = (el: Element | undefined) =>
    act(async () => {
      el?.dispatchEvent(new MouseEvent("click", { bubbles: true }));
      el?.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
  const toggles = () => commands().filter((c) => c === "player_pause" || c === "player_play");

  it("on the player pause, then play again, each with its own post", async () => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(60, 600);
    await settle();
    native.calls.splice(0);
    await twice(button("Pause"));
    await settle();
    expect(toggles()).toEqual(["player_pause", "player_play"]);
    expect(posts().map((p) => [p.progress, p.action])).toEqual([[10, "pause"], [10, "start"]]);
    expect(playerController().getState().paused).toBe(false);
  });

  it("on the now-playing bar play, then pause again", async () => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(60, 600);
    await settle();
    await go("/");
    native.calls.splice(0);
    await twice(button("Play"));
    await settle();
    expect(toggles()).toEqual(["player_play", "player_pause"]);
    expect(playerController().getState().paused).toBe(true);
  });
});

describe("a format candidate that ends before its first frame", () => {
  it("fails over to the next candidate, whose first frame does not move the series on", async () => {
    const alt = "http://media/show/e1-alt.mkv";
    await open(player(`url=${E1_URL}&candidates=${JSON.stringify([alt])}&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=1`));
    // The first candidate ends at once (the engine keeps it open), then the watchdog gives it up.
    await act(async () => engine.report("ended", { position: 0, duration: 0 }));
    await act(async () => engine.startFailed());
    await settle();
    expect(engine.loads()).toEqual([E1_URL, alt]);
    await plays(0.6, 2500);
    await plays(3, 2500);
    await settle();
    expect(heading()).toBe("Show · S1 E1");
    expect(engine.loads()).toEqual([E1_URL, alt]);
    expect(playerController().getState()).toMatchObject({ url: alt, ended: false });
  });
});

describe("Return from the now-playing bar", () => {
  it("to a stream whose picture showed draws no wait plate and keeps the picture shown", async () => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie&backdrop=http://img/film-wide.jpg`));
    await plays(60, 600);
    await settle();
    await go("/");
    native.calls.splice(0);
    await press("Return");
    await settle();
    expect(drawn?.container.querySelector("[data-screen='player']")).not.toBeNull();
    expect(drawn?.container.querySelector(".player-plate")).toBeNull();
    expect(commands()).not.toContain("player_surface_hide");
    expect(native.callsOf("player_surface_set_bounds").at(-1)?.args?.visible).toBe(true);
    expect(commands()).not.toContain("player_load");
  });
});

describe("the source switch list of an episode", () => {
  const E1_ALT = "http://media/show/e1-ALT.mkv";
  const episodeRoute = (n: number, url: string) => player(`url=${url}&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=${n}`);
  const switchList = () => drawn?.container.querySelector(".player-switch") ?? null;

  it("goes with its episode at once; the next one's failed fetch shows its failure, and no entry of the first plays or is remembered there", async () => {
    const e2Sources = deferred<unknown>();
    native.on("sources_resolve", ({ request }) => {
      if ((request as { episode: number }).episode !== 1) return e2Sources.promise;
      const items = [streamItem("e1-alt", { playUrl: E1_ALT, playable: true, provider: "Hub" })];
      return { groups: [{ kind: "ADDON", label: "Hub", items, error: null }], message: null };
    });
    await open(episodeRoute(1, E1_URL));
    await plays(5, 2500);
    await settle();
    expect(switchList()?.textContent).toContain("Hub");

    await go(episodeRoute(2, E2_URL));
    expect(heading()).toBe("Show · S1 E2");
    expect(switchList()).toBeNull();
    await act(async () => e2Sources.reject("HTTP 503 Service Unavailable: add-on down"));
    await settle();
    expect(switchList()?.textContent).toContain("HTTP 503 Service Unavailable: add-on down");
    expect(switchList()?.querySelectorAll("button")).toHaveLength(0);

    await plays(5, 100);
    await settle();
    expect(engine.loads()).toEqual([E1_URL, E2_URL]);
    expect(puts().map((p) => [p.episode, p.url])).toEqual([[1, E1_URL], [2, E2_URL]]);
  });
});

describe("the early lookup's switch list on a mounted player", () => {
  const early = (n: number) => player(`early=1&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=${n}`);
  // What every draw of a route change shows, read as the draw lands, before its effects run.
  const drawnAfterMoves: { heading: string | null | undefined; list: string | null | undefined }[] = [];
  function DrawProbe() {
    useLocation();
    useLayoutEffect(() => {
      drawnAfterMoves.push({ heading: heading(), list: drawn?.container.querySelector(".player-switch")?.textContent });
    });
    return null;
  }

  it.each([
    ["Next", () => press("Next")],
    ["a link to the next episode", () => go(early(2))],
  ])("after %s no draw shows the first episode's list under the next one", async (_, move) => {
    lastLinkOf = async (episode) => (episode === 1 ? { ...link(E1_URL), provider: "FirstHub" } : new Promise(() => {}));
    await open(early(1), createElement(DrawProbe));
    await plays(2450, 2500);
    await settle();
    expect(drawn?.container.querySelector(".player-switch")?.textContent).toContain("FirstHub");
    drawnAfterMoves.splice(0);
    await move();
    expect(heading()).toBe("Show · S1 E2");
    const underNext = drawnAfterMoves.filter((d) => d.heading === "Show · S1 E2");
    expect(underNext.length).toBeGreaterThan(0);
    expect(underNext.filter((d) => d.list?.includes("FirstHub"))).toEqual([]);
  });
});

describe("an episode left on a mounted player", () => {
  const early = (n: number) => player(`early=1&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=${n}`);
  const postsOf = (episode: number) => posts().filter((p) => p.episode === episode).map((p) => [p.progress, p.action]);

  it.each<[string, () => Promise<void>, [number, string][]]>([
    ["Next at 98 %", () => press("Next"), [[98, "pause"]]],
    ["its end", () => act(async () => void engine.report("ended", { position: 2500, duration: 2500 })), [[100, "pause"]]],
    ["a link to the next episode at 98 %", () => go(early(2)), [[98, "pause"]]],
  ])("posts its own leaving percent after %s", async (_, move, expected) => {
    await open(early(1));
    await plays(1, 2500);
    await plays(2450, 2500);
    await settle();
    native.calls.splice(0);
    await move();
    await settle();
    expect(heading()).toBe("Show · S1 E2");
    expect(postsOf(1)).toEqual(expected);
    expect(postsOf(2)).toEqual([]);
  });
});

describe("the switch list when another profile comes in on a mounted player", () => {
  const KIDS: PageSession = { ...MAIN, profileId: "p-kids", displayName: "Kids", isKidProfile: true };
  const switchList = () => drawn?.container.querySelector(".player-switch")?.textContent ?? "";

  it("drops the list of the profile before and shows the list fetched for the one in use", async () => {
    const kidsSources = deferred<unknown>();
    native.on("sources_resolve", () => {
      if (status?.profileId === KIDS.profileId) return kidsSources.promise;
      const items = [streamItem("main-alt", { playUrl: "http://media/show/main-alt.mkv", playable: true, provider: "MainHub" })];
      return { groups: [{ kind: "ADDON", label: "MainHub", items, error: null }], message: null };
    });
    await open(player(`url=${E1_URL}&type=series&title=Show&itemId=tmdb:tv:77&tmdb=77&imdb=tt77&season=1&episode=1`));
    await plays(5, 2500);
    await settle();
    expect(switchList()).toContain("MainHub");

    status = KIDS;
    await act(async () => setSession(KIDS));
    await settle();
    expect(switchList()).not.toContain("MainHub");
    const items = [streamItem("kids-alt", { playUrl: "http://media/show/kids-alt.mkv", playable: true, provider: "KidsHub" })];
    await act(async () => kidsSources.resolve({ groups: [{ kind: "ADDON", label: "KidsHub", items, error: null }], message: null }));
    await settle();
    expect(switchList()).toContain("KidsHub");
  });
});

describe("the player's keys while a slider has the focus", () => {
  it.each([
    ["Space", " ", "player_pause"],
    ["F", "f", "plugin:window|set_fullscreen"],
  ])("%s after a drag of the seek bar still reaches the player", async (_, key, command) => {
    native.on("plugin:window|set_fullscreen", () => null);
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(60, 600);
    await settle();
    const bar = drawn!.container.querySelector<HTMLInputElement>(".player-scrub")!;
    bar.focus();
    native.calls.splice(0);
    await act(async () => void bar.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    await settle();
    expect(commands()).toContain(command);
  });

  it("the arrow keys on the seek bar move the bar, not the stream by 10 s", async () => {
    await open(player(`url=${MOVIE_URL}&title=Film&tmdb=5&type=movie`));
    await plays(60, 600);
    await settle();
    const bar = drawn!.container.querySelector<HTMLInputElement>(".player-scrub")!;
    bar.focus();
    native.calls.splice(0);
    await act(async () => void bar.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true })));
    await settle();
    expect(seeks()).toEqual([]);
  });
});
