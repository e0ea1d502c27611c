// @vitest-environment happy-dom
// The account's add-on subtitles on the player screen, over the page's one controller and a
// fake engine that refuses a subtitle add while no stream is loaded, as mpv does: the preferred
// entry reaches the stream whether the list comes before or after the load, and a per-title
// choice is stored only for a subtitle that was added.

import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { prefsKeys } from "../../shared/prefs";
import { resetSessionForTests } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { playerController } from "./controller";
import { fakeEngine, SUBTITLE_REFUSED, track } from "./fakeEngine";
import { ExternalSubtitles, NO_SUBTITLE_ADDON } from "./ExternalSubtitles";
import { PlayerScreen } from "./PlayerScreen";
import { readPlayerParams } from "./playerRoute";
import { preparePlayerPage } from "./screenTesting";

const EN_SUB = "https://subs.example/en.srt";
const REFUSED_SUB = "https://subs.example/broken.srt";
const SUBTITLE_KEY = prefsKeys.profileDevice("p-main", "subtitle");

// The controller is the page's one and keeps its engine listener: one native side for the file.
const native = new FakeBridge();
const engine = fakeEngine(native, { refuseSubtitle: (url) => url === REFUSED_SUB });
let subtitles: Deferred<unknown> = deferred<unknown>();
let lastLink: Deferred<unknown> = deferred<unknown>();
native.on("prefs_get", ({ key }) =>
  key === SUBTITLE_KEY ? { v: 1, preferredLang: "en", secondaryLang: "fr", alwaysOff: false, loadOnlyPreferred: false, style: {}, audioLangMigrated: true } : null,
);
native.on("prefs_set", () => null).on("cache_read", () => null).on("cache_write", () => null);
native.on("playlists_list", () => [{ id: 1 }]).on("thirdparties_list", () => []).on("resolvers_list", () => []);
native.on("playback_insert", () => ({ ok: true }));
native.on("detail_fetch", () => new Promise(() => {}));
native.on("subtitles_resolve", () => subtitles.promise);
native.on("playback_last_link_get", () => lastLink.promise);
native.on("sources_resolve", () => new Promise(() => {}));

let drawn: Drawn | null = null;

beforeEach(async () => {
  subtitles = deferred<unknown>();
  lastLink = deferred<unknown>();
  await preparePlayerPage(native);
  // The profile's subtitle record: English preferred, French second.
  await playerController().reloadSubtitleSettings();
  native.calls.splice(0);
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  vi.restoreAllMocks();
  resetSessionForTests();
});

async function open(query: string): Promise<void> {
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: [`/player?${query}`] },
      createElement(Routes, null, createElement(Route, { path: "/player", element: createElement(PlayerScreen) })),
    ),
  );
  await settle();
}

/** The subtitle add-ons' answer (subtitles_resolve), one group. */
const listOf = (...items: { url: string; lang: string }[]) => ({
  groups: [{ items: items.map((i, n) => ({ id: `s${n}`, url: i.url, lang: i.lang, label: null, title: `Sub ${i.lang}`, provider: "OpenSubtitles" })) }],
  noPackages: false,
  message: null,
});
const answerSubtitles = async (...items: { url: string; lang: string }[]) => {
  await act(async () => subtitles.resolve(listOf(...items)));
  await settle();
};
/** The stream opens: the poller reports it playing with its tracks. */
const opens = async (tracks = [track(1, "audio", "eng", { selected: true })]) => {
  await act(async () => engine.plays(0.5, 600, tracks));
  await settle();
};
const adds = () => native.calls.filter((c) => c.cmd === "player_add_external_subtitle").map((c) => c.args?.url);
const addedAfterLoad = () => {
  const cmds = native.calls.map((c) => c.cmd);
  return cmds.lastIndexOf("player_load") < cmds.indexOf("player_add_external_subtitle");
};
/** The per-title subtitle choices written into the profile's subtitle record. */
const storedChoices = () =>
  native
    .callsOf("prefs_set")
    .filter((c) => c.args?.key === SUBTITLE_KEY)
    .map((c) => (c.args?.value as { seriesChoices?: unknown[] }).seriesChoices ?? []);

describe("a preferred add-on subtitle", () => {
  it.each([
    [
      "before the load of an early lookup",
      "early=1&title=One&tmdb=1&imdb=tt1&type=movie",
      async () => {
        await answerSubtitles({ url: EN_SUB, lang: "en" });
        // Nothing is loaded yet: the subtitle waits for the stream.
        expect(adds()).toEqual([]);
        await act(async () => lastLink.resolve({ url: "http://media/one.mkv", lane: "addon", provider: "Hub", title: null, id: null, candidates: [], headers: null }));
        await settle();
        expect(native.callsOf("player_load")).toHaveLength(1);
        await opens();
      },
      "imdb:tt1",
    ],
    [
      "after the stream opened",
      "url=http://media/two.mkv&title=Two&tmdb=2&imdb=tt2&type=movie",
      async () => {
        await opens();
        await answerSubtitles({ url: EN_SUB, lang: "en" });
      },
      "imdb:tt2",
    ],
  ])("that arrives %s is added to the stream and its choice stored", async (_, query, steps, key) => {
    await open(query);
    await steps();
    expect(adds()).toEqual([EN_SUB]);
    expect(addedAfterLoad()).toBe(true);
    expect(drawn?.container.textContent).not.toContain(SUBTITLE_REFUSED);
    expect(storedChoices().at(-1)).toContainEqual({ key, lang: "en", off: false });
  });

  it("that the engine refuses stores no choice, and the stream held for it shows the secondary language", async () => {
    await open("url=http://media/three.mkv&title=Three&tmdb=3&imdb=tt3&type=movie");
    // No embedded English: the stream waits for the add-on subtitle.
    await opens([track(1, "audio", "eng", { selected: true }), track(2, "subtitle", "fre")]);
    expect(native.callsOf("player_set_subtitle_track")).toEqual([]);
    await answerSubtitles({ url: REFUSED_SUB, lang: "en" });
    expect(adds()).toEqual([REFUSED_SUB]);
    expect(storedChoices()).toEqual([]);
    expect(native.callsOf("player_set_subtitle_track").map((c) => c.args?.id)).toEqual([2]);
    expect(drawn?.container.textContent).toContain(SUBTITLE_REFUSED);
  });
});

describe("a subtitle picked from the list after an add failed", () => {
  it("that is added no longer shows the failure", async () => {
    await open("url=http://media/six.mkv&title=Six&tmdb=6&imdb=tt6&type=movie");
    await opens();
    await answerSubtitles({ url: REFUSED_SUB, lang: "en" }, { url: EN_SUB, lang: "en" });
    expect(drawn?.container.textContent).toContain(SUBTITLE_REFUSED);
    const select = drawn!.container.querySelector(".player-external-subs select") as HTMLSelectElement;
    await act(async () => {
      select.value = "s1";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(adds()).toEqual([REFUSED_SUB, EN_SUB]);
    expect(drawn?.container.textContent).not.toContain(SUBTITLE_REFUSED);
  });
});

describe("a stream held for add-on subtitles when no list can come", () => {
  it.each<[string, () => void, string]>([
    ["the account has no subtitle add-on", () => subtitles.resolve({ groups: [], noPackages: true, message: null }), NO_SUBTITLE_ADDON],
    ["the lookup fails", () => subtitles.reject("HTTP 502 Bad Gateway: subtitle add-on down"), "HTTP 502 Bad Gateway: subtitle add-on down"],
  ])("shows the secondary language when %s", async (_, answer, note) => {
    await open("url=http://media/four.mkv&title=Four&tmdb=4&imdb=tt4&type=movie");
    // No embedded English: the stream waits for the add-on subtitles.
    await opens([track(1, "audio", "eng", { selected: true }), track(2, "subtitle", "fre")]);
    expect(native.callsOf("player_set_subtitle_track")).toEqual([]);
    await act(async () => answer());
    await settle();
    expect(drawn?.container.textContent).toContain(note);
    expect(native.callsOf("player_set_subtitle_track").map((c) => c.args?.id)).toEqual([2]);
    expect(adds()).toEqual([]);
  });
});

describe("a subtitle picked from the add-on list", () => {
  it("whose download fails after the next episode came shows no failure there and leaves its list usable", async () => {
    // A native side of its own, whose subtitle download waits for the test.
    const download = deferred<null>();
    const own = new FakeBridge();
    own.on("prefs_get", () => null).on("subtitles_resolve", () => subtitles.promise);
    own.on("player_add_external_subtitle", () => download.promise);
    vi.stubGlobal("__BRIVANTA__", own);
    const episode = (n: number) => createElement(ExternalSubtitles, { params: readPlayerParams(new URLSearchParams(`tmdb=5&type=series&season=1&episode=${n}`)) });
    drawn = await draw(episode(1));
    await answerSubtitles({ url: EN_SUB, lang: "en" });
    const select = () => drawn!.container.querySelector("select") as HTMLSelectElement;
    await act(async () => {
      select().value = "s0";
      select().dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(select().disabled).toBe(true);
    // The next episode: its own lookup answers while the first one's pick still downloads.
    subtitles = deferred<unknown>();
    await drawn.redraw(episode(2));
    await answerSubtitles({ url: EN_SUB, lang: "en" });
    await act(async () => download.reject("Subtitle download HTTP 404 Not Found"));
    await settle();
    expect(drawn.container.textContent).not.toContain("Subtitle download HTTP 404");
    expect(select().disabled).toBe(false);
  });
});
