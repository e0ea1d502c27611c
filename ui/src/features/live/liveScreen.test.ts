// @vitest-environment happy-dom
import { emptyGuideGrid } from "./guideFixtures";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { prefsKeys } from "../../shared/prefs";
import { resetSessionForTests, setSession } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { LiveScreen } from "./LiveScreen";
import { NOTE_FORMAT_UNKNOWN, pull } from "./liveOrgStore";

// The live events have one shell listener for the life of the page, so the file keeps one
// native side; each test answers its commands and keeps its preferences afresh.
const native = new FakeBridge();
const prefs = new Map<string, unknown>();
beforeAll(() => vi.stubGlobal("__BRIVANTA__", native));
afterAll(() => vi.unstubAllGlobals());

const channel = (id: string, name: string, group?: string) => ({ id: `live:7:${id}`, name, streamId: id, url: `http://h/${id}.ts`, ...(group ? { group } : {}) });
const NEWS = [channel("1", "Headlines", "News"), channel("2", "Weather", "News")];
const SORT_KEY = prefsKeys.device("liveSort");

/** The native side of a signed-in account whose Primary playlist lists `channels` (as live_channels answers). */
function world(channels: unknown[]) {
  native.calls.length = 0;
  prefs.clear();
  native.on("prefs_get", ({ key }) => prefs.get(String(key)) ?? null);
  native.on("prefs_set", ({ key, value }) => {
    prefs.set(String(key), value);
    return null;
  });
  native.on("cache_read", () => null);
  native.on("cache_write", () => null);
  for (const cmd of ["playlists_list", "thirdparties_list", "resolvers_list"]) native.on(cmd, () => [{ id: 1 }]);
  const lists = { channels };
  native.on("live_channels", () => ({ channels: lists.channels, groups: null, source: "primary:List", partial: false, message: null }));
  native.on("live_epg", () => ({ now: null, next: null, available: false, message: "No EPG available" }));
  native.on("live_epg_grid", emptyGuideGrid);
  native.on("playlists_pull_live_org", () => ({ state: "unavailable", playlistUrl: "" }));
  for (const cmd of ["live_logo_trace", "player_load", "player_stop", "player_set_volume", "player_apply_device_av", "player_apply_subtitle_style",
    "player_surface_set_bounds", "player_surface_hide", "player_surface_raise", "player_sync_display", "plugin:window|set_fullscreen"])
    native.on(cmd, () => null);
  return { lists };
}

const signIn = (isKidProfile = false) =>
  setSession({ signedIn: true, sessionKind: "account", displayName: "Someone", isKidProfile, source: "cloud", profileId: "p1" });

let drawn: Drawn | null = null;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  signIn();
});
afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.restoreAllMocks();
  resetSessionForTests();
});

let navigate: NavigateFunction = () => undefined;
function Navigator() {
  navigate = useNavigate();
  return null;
}

async function drawScreen(path = "/live"): Promise<HTMLElement> {
  const routes = createElement(Routes, null, createElement(Route, { path: "/live", element: createElement(LiveScreen) }));
  drawn = await draw(createElement(MemoryRouter, { initialEntries: [path] }, createElement(Navigator), routes));
  await settle(20);
  return drawn.container;
}

/** A change of the address while the screen stays drawn. */
async function go(to: string) {
  await act(async () => navigate(to));
  await settle(20);
}

const byLabel = (root: HTMLElement, label: string) => root.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`);
const byTitle = (root: HTMLElement, title: string) => root.querySelector<HTMLButtonElement>(`[title="${title}"]`);
async function press(button: HTMLElement | null) {
  expect(button).not.toBeNull();
  await act(async () => button!.click());
  await settle(10);
}
async function typeSearch(root: HTMLElement, text: string) {
  const input = root.querySelector<HTMLInputElement>('[aria-label="Search channels"]')!;
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle(10);
}
const ungrouped = (root: HTMLElement) => root.querySelector('[data-view="ungrouped"]')?.textContent ?? null;

describe("the live screen's sidebar", () => {
  it("shows the store's note when another screen pulled it first", async () => {
    world(NEWS);
    native.on("playlists_pull_live_org", () => ({ state: "unknown", playlistUrl: "" }));
    await pull();
    const screen = await drawScreen();
    expect(screen.querySelector(".live-side__note")?.textContent).toBe(NOTE_FORMAT_UNKNOWN);
  });

  it("lists Hidden as soon as a channel is hidden, and drops it once the channel is shown again", async () => {
    world(NEWS);
    const screen = await drawScreen();
    expect(screen.querySelector('[data-view="hidden"]')).toBeNull();
    await press(byLabel(screen, "Hide Weather"));
    expect(screen.querySelector('[data-view="hidden"]')).not.toBeNull();
    await press(screen.querySelector('[data-view="hidden"] button'));
    await press(byLabel(screen, "Show Weather"));
    expect(screen.querySelector('[data-view="hidden"]')).toBeNull();
  });

  it.each([
    { list: NEWS, shows: "Ungrouped0" },
    { list: [...NEWS, channel("3", "Loose")], shows: "Ungrouped1" },
  ])("lists Ungrouped with its count ($shows), and not while searching", async ({ list, shows }) => {
    world(list);
    const screen = await drawScreen();
    expect(ungrouped(screen)).toBe(shows);
    await typeSearch(screen, "head");
    expect(ungrouped(screen)).toBeNull();
  });

  it("is limited to the layout once channels come after a load without any", async () => {
    // The screen is 600 pixels wide: the sidebar may take 600 − 320 of them.
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("live-screen") ? 600 : 0;
    });
    const { lists } = world([]);
    const screen = await drawScreen();
    expect(screen.textContent).toContain("No live channels available.");
    lists.channels = NEWS;
    native.emit("live-channels-ready", { playlistId: 7 });
    await settle(20);
    expect(screen.querySelector<HTMLElement>(".live-side")?.style.width).toBe("280px");
  });
});

describe("the live screen's tunes", () => {
  /** Holds the answers of `cmd` until the test lets them go; `holding` turns it on. */
  function holdAll(cmd: string, answer: (args: Record<string, unknown>) => unknown) {
    const held: Deferred<void>[] = [];
    const state = { holding: false, held };
    native.on(cmd, async (args) => {
      if (state.holding) {
        const gate = deferred<void>();
        held.push(gate);
        await gate.promise;
      }
      return answer(args);
    });
    return state;
  }

  it("a learnt adult title stops a tune under way: nothing plays", async () => {
    signIn(true);
    world(NEWS);
    native.on("live_epg", ({ channelId }) => ({
      now: { title: channelId === NEWS[1].id ? "Late XXX" : "Morning news", start: 0, end: 1, description: "" },
      next: null,
      available: true,
    }));
    const bounds = holdAll("player_surface_set_bounds", () => null);
    const screen = await drawScreen();
    const loads = () => native.callsOf("player_load").map((c) => (c.args?.descriptor as { url?: string } | undefined)?.url ?? c.args);
    const before = loads().length;
    bounds.holding = true;
    await press(byTitle(screen, "Tune Weather"));
    bounds.holding = false;
    for (const gate of bounds.held) gate.resolve();
    await settle(20);
    expect(loads().length).toBe(before);
    expect(screen.textContent).toContain("This channel is hidden for this profile");
  });

  it("a tune's failure that lands after a newer tune shows nothing over the newer channel", async () => {
    world(NEWS);
    const first = deferred<void>();
    let loads = 0;
    native.on("player_load", async () => {
      if (++loads === 1) await first.promise;
      return null;
    });
    const screen = await drawScreen();
    await press(byTitle(screen, "Tune Weather"));
    first.reject("Stream offline");
    await settle(20);
    expect(loads).toBe(2);
    expect(screen.querySelector(".live-now__name")?.textContent).toBe("Weather");
    expect(screen.textContent).not.toContain("Stream offline");
  });

  // An import still preparing the channels answers an empty list first; the list its end brings
  // is the first the visitor sees, and plays as a first entry's list does.
  it.each([
    ["the first channel", NEWS[0], null],
    ["the stored last channel", NEWS[1], NEWS[1].id],
  ])("a first list without channels, then an import's: %s plays and its category lists", async (_how, plays, lastChannelId) => {
    const { lists } = world([]);
    if (lastChannelId) prefs.set(SORT_KEY, { v: 1, categories: "source", channels: "source", lastChannelId });
    const screen = await drawScreen();
    expect(screen.textContent).toContain("No live channels available.");
    lists.channels = NEWS;
    native.emit("live-channels-ready", { playlistId: 7 });
    await settle(20);
    expect(screen.querySelector(".live-now__name")?.textContent).toBe(plays.name);
    expect(native.callsOf("player_load").map((c) => c.args?.url)).toEqual([plays.url]);
    expect([...screen.querySelectorAll<HTMLElement>(".live-grid__row")].map((r) => r.dataset.channelRow)).toEqual(NEWS.map((c) => c.id));
  });

  it("a tune just before leaving writes no last channel once the screen is gone", async () => {
    world(NEWS);
    const reads = holdAll("prefs_get", ({ key }) => prefs.get(String(key)) ?? null);
    const screen = await drawScreen();
    expect(prefs.get(SORT_KEY)).toMatchObject({ lastChannelId: NEWS[0].id });
    reads.holding = true;
    await press(byTitle(screen, "Tune Weather"));
    await drawn!.unmount();
    drawn = null;
    reads.holding = false;
    for (const gate of reads.held) gate.resolve();
    await settle(20);
    expect(prefs.get(SORT_KEY)).toMatchObject({ lastChannelId: NEWS[0].id });
  });
});

describe("the live screen's organisation out of the account's reach", () => {
  const GROUPS = ["Group 01", "Group 02", "Group 03"].map((group, i) => channel(String(i + 1), `Channel ${i + 1}`, group));
  const URL = "http://panel.example:8080";
  const unreachable = () => {
    throw "HTTP 503: Service Unavailable";
  };

  it.each([
    // The native side answers "unavailable" without a playlist when the account's requests fail.
    ["the account unreachable", () => native.on("playlists_pull_live_org", () => ({ state: "unavailable", playlistUrl: "" }))],
    ["the pull failing", () => native.on("playlists_pull_live_org", unreachable)],
    ["the projection failing", () => native.on("playlists_project_live_org", unreachable)],
  ])("%s: a hidden category stays hidden on the next visit", async (_, offline) => {
    world(GROUPS);
    native.on("playlists_pull_live_org", () => ({ state: "known", playlistUrl: URL, categories: [], favoriteCategories: [] }));
    await drawScreen();
    await drawn!.unmount();

    offline();
    let screen = await drawScreen();
    await press(byLabel(screen, "Hide Group 03"));
    expect(screen.querySelector('[data-view="hidden"]')).not.toBeNull();
    await drawn!.unmount();

    native.on("playlists_pull_live_org", unreachable);
    screen = await drawScreen();
    expect(byLabel(screen, "Hide Group 03")).toBeNull();
    expect(screen.querySelector('[data-view="hidden"]')).not.toBeNull();
  });
});

describe("the live screen's hidden categories", () => {
  // Group 02 is hidden on the first visit; its third channel is hidden on its own as well.
  const TWO = [channel("3", "Two A", "Group 02"), channel("4", "Two B", "Group 02"), channel("5", "Two C", "Group 02")];
  const LIST = [channel("1", "One A", "Group 01"), channel("2", "One B", "Group 01"), ...TWO];
  const rowIds = (root: HTMLElement) => [...root.querySelectorAll<HTMLElement>(".live-grid__row")].map((r) => r.dataset.channelRow);
  const hiddenSection = (root: HTMLElement, name: string) =>
    root.querySelector<HTMLButtonElement>(`[data-view="hidden"] + ul [data-category="${name}"] .live-cat__name`);

  /** On a visit of their own: Two A becomes a favourite, Two C is hidden, and then Group 02. */
  async function hideGroupTwo() {
    world(LIST);
    const screen = await drawScreen("/live?category=Group%2002");
    await press(byLabel(screen, "Favorite Two A"));
    await press(byLabel(screen, "Hide Two C"));
    await press(byLabel(screen, "Hide Group 02"));
    await drawn!.unmount();
    drawn = null;
  }

  it.each([
    ["chosen from the Hidden section", "/live", async (screen: HTMLElement) => press(hiddenSection(screen, "Group 02"))],
    ["named in the address", "/live?category=Group%2002", async () => undefined],
    ["the playing channel's category", `/live?channel=${encodeURIComponent(TWO[1].id)}`, async () => undefined],
  ])("%s: lists the group's channels less the hidden one", async (_how, path, choose) => {
    await hideGroupTwo();
    const screen = await drawScreen(path);
    await choose(screen);
    expect(rowIds(screen)).toEqual([TWO[0].id, TWO[1].id]);
    expect(screen.querySelector('.live-cat--on[data-category="Group 02"]')).not.toBeNull();
  });

  it("the playing channel of a hidden category is listed beside the player", async () => {
    await hideGroupTwo();
    const screen = await drawScreen(`/live?channel=${encodeURIComponent(TWO[1].id)}`);
    expect(screen.querySelector(".live-now__name")?.textContent).toBe("Two B");
    expect(screen.querySelector(".live-grid__row--playing")?.getAttribute("data-channel-row")).toBe(TWO[1].id);
  });

  it("other categories and My Channels still leave the hidden category's channels out", async () => {
    await hideGroupTwo();
    const screen = await drawScreen("/live?category=Group%2001");
    expect(rowIds(screen)).toEqual([LIST[0].id, LIST[1].id]);
    await typeSearch(screen, "Two");
    expect(rowIds(screen)).toEqual([]);
    await typeSearch(screen, "");
    await press([...screen.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((b) => b.textContent === "My Channels") ?? null);
    expect(screen.textContent).toContain("No favorite channels yet");
  });
});

describe("the live screen's address while it stays drawn", () => {
  it("opens My Channels when the address comes to name tab=mine", async () => {
    world(NEWS);
    const screen = await drawScreen();
    const selected = () => screen.querySelector('[role="tab"][aria-selected="true"]')?.textContent;
    expect(selected()).toBe("Program Guide");
    await go("/live?tab=mine");
    expect(selected()).toBe("My Channels");
    expect(screen.textContent).toContain("No favorite channels yet");
  });

  it("tunes the channel it names once an import brings channels after an empty list", async () => {
    const { lists } = world([]);
    const screen = await drawScreen(`/live?channel=${encodeURIComponent(NEWS[1].id)}`);
    expect(screen.textContent).toContain("No live channels available.");
    lists.channels = NEWS;
    native.emit("live-channels-ready", { playlistId: 7 });
    await settle(20);
    expect(screen.querySelector(".live-now__name")?.textContent).toBe("Weather");
    expect(native.callsOf("player_load").map((c) => c.args?.url)).toEqual([NEWS[1].url]);
  });

  it("a link naming a channel opened again after another channel was tuned plays that channel again", async () => {
    world(NEWS);
    const link = `/live?channel=${encodeURIComponent(NEWS[1].id)}`;
    const screen = await drawScreen(link);
    expect(screen.querySelector(".live-now__name")?.textContent).toBe("Weather");
    await press(byTitle(screen, "Tune Headlines"));
    expect(screen.querySelector(".live-now__name")?.textContent).toBe("Headlines");
    await go(link);
    expect(screen.querySelector(".live-now__name")?.textContent).toBe("Weather");
    expect(native.callsOf("player_load").map((c) => c.args?.url)).toEqual([NEWS[1].url, NEWS[0].url, NEWS[1].url]);
  });
});
