// @vitest-environment happy-dom
// The Playback and Content preferences screens write the whole record on every change; the
// store answers its writes in the order they were sent, and a later write holds every change
// made before it.
import { act, createElement, type ComponentType } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { setSession } from "../../shared/session";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { holdPrefsWrites, useNativeStores, type HeldWrite } from "../../shared/testing/nativeStores";
import { ContentSettingsScreen } from "./ContentSettingsScreen";
import { PlaybackSettingsScreen } from "./PlaybackSettingsScreen";

const stores = useNativeStores();
let drawn: Drawn | null = null;

const text = () => drawn!.container.textContent ?? "";
const switches = () => [...drawn!.container.querySelectorAll<HTMLButtonElement>("[role=switch]")];
const checkboxes = () => [...drawn!.container.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
const click = (el: HTMLElement) => act(async () => el.click());

/** The writes of the screen's record, each answered when the test says. */
let writes: HeldWrite[];
const FAILURE = "Could not write prefs file: Permission denied";

interface Case {
  name: string;
  component: ComponentType;
  key: string;
  /** Two different changes, pressed one after the other. */
  first: () => HTMLElement;
  second: () => HTMLElement;
}

const CASES: Case[] = [
  {
    name: "Playback",
    component: PlaybackSettingsScreen,
    key: "settings.profileDevice.p1.playback.v1",
    first: () => switches()[0], // Auto Play
    second: () => switches()[1], // Remove unmatched
  },
  {
    name: "Content preferences",
    component: ContentSettingsScreen,
    key: "settings.profile.p1.content.v1",
    first: () => checkboxes()[0], // block Action for movies
    second: () => switches()[0], // Safety
  },
];

beforeEach(() => {
  const { native } = stores();
  native.on("discover_genres", () => ({ genres: [{ id: 28, name: "Action" }] }));
  native.on("playlists_list", () => []);
  native.on("thirdparties_list", () => []);
  writes = holdPrefsWrites(stores());
  setSession({ signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId: "p1", profileName: "p1" });
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

describe.each(CASES)("the $name screen's writes", ({ component, key, first, second }) => {
  async function pressBoth(): Promise<void> {
    drawn = await draw(createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(component)));
    await settle();
    await click(first());
    await click(second());
    expect(writes.map((w) => w.key)).toEqual([key, key]);
  }

  it("an earlier write failing while a later one is on its way shows nothing once the later one is stored", async () => {
    await pressBoth();
    writes[0].answer.reject(FAILURE);
    await settle();
    writes[1].answer.resolve(null);
    await settle();
    expect(text()).not.toContain(FAILURE);
    expect(stores().prefs.get(key)).toEqual(writes[1].value);
  });

  it("the newest write failing shows its text, and the screen keeps both changes", async () => {
    await pressBoth();
    writes[0].answer.resolve(null);
    writes[1].answer.reject(FAILURE);
    await settle();
    expect(text()).toContain(FAILURE);
    expect(stores().prefs.get(key)).toEqual(writes[0].value);
    expect(writes[1].value).not.toEqual(writes[0].value);
  });
});
