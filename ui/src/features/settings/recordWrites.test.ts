// @vitest-environment happy-dom
// The Playback and Content preferences screens write the whole record on every change; the
// store answers its writes in the order they were sent, and a later write holds every change
// made before it. The screens that keep two records behind one error line keep each record's
// failure until a write of that record is stored.
import { act, createElement, type ComponentType } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { setSession } from "../../shared/session";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { holdPrefsWrites, useNativeStores, type HeldWrite } from "../../shared/testing/nativeStores";
import { AudioVideoSettingsScreen } from "./AudioVideoSettingsScreen";
import { ContentSettingsScreen } from "./ContentSettingsScreen";
import { PlaybackSettingsScreen } from "./PlaybackSettingsScreen";

const stores = useNativeStores();
let drawn: Drawn | null = null;

const text = () => drawn!.container.textContent ?? "";
const switches = () => [...drawn!.container.querySelectorAll<HTMLButtonElement>("[role=switch]")];
const checkboxes = () => [...drawn!.container.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
const click = (el: HTMLElement) => act(async () => el.click());
const selects = () => [...drawn!.container.querySelectorAll<HTMLSelectElement>("select")];
const choose = (select: HTMLSelectElement, value: string) =>
  act(async () => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });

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
  native.on("player_apply_device_av", () => null);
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

interface TwoRecordCase {
  name: string;
  component: ComponentType;
  /** What is stored before the screen opens. */
  stored: Record<string, unknown>;
  /** The `n`th change of each record (from 0), a different value each time, and its key. */
  one: { key: string; change: (n: number) => Promise<void> };
  other: { key: string; change: (n: number) => Promise<void> };
}

const TWO_RECORD_CASES: TwoRecordCase[] = [
  {
    name: "Content preferences",
    component: ContentSettingsScreen,
    stored: {},
    one: { key: "settings.profile.p1.content.v1", change: () => click(switches()[0]) }, // Safety
    other: { key: "settings.device.browseSort.v1", change: (n) => choose(selects()[0], n % 2 ? "release_date.desc" : "vote_average.desc") },
  },
  {
    name: "Audio & Video",
    component: AudioVideoSettingsScreen,
    stored: { "settings.profileDevice.p1.subtitle.v1": { v: 1, audioLangMigrated: true } },
    one: { key: "settings.profileDevice.p1.subtitle.v1", change: (n) => choose(selects()[0], n % 2 ? "fr" : "en") }, // preferred audio
    other: { key: "settings.device.av.v1", change: () => click(switches()[0]) }, // downmix
  },
];

describe.each(TWO_RECORD_CASES)("the $name screen's two records", ({ component, stored, one, other }) => {
  const counts = new Map<string, number>();
  /** Changes the record and answers its write: a failure with `failure`, else stored. */
  async function write(record: TwoRecordCase["one"], outcome: "fails" | "stored" | "held", failure = FAILURE): Promise<void> {
    const n = counts.get(record.key) ?? 0;
    counts.set(record.key, n + 1);
    await record.change(n);
    const held = writes[writes.length - 1];
    expect(held.key).toBe(record.key);
    if (outcome === "fails") held.answer.reject(failure);
    if (outcome === "stored") held.answer.resolve(null);
    await settle();
  }

  beforeEach(async () => {
    counts.clear();
    for (const [key, value] of Object.entries(stored)) stores().prefs.set(key, value);
    drawn = await draw(createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(component)));
    await settle();
  });

  it("a failed write of one record stays shown while the other record is written", async () => {
    await write(one, "fails");
    expect(text()).toContain(FAILURE);
    await write(other, "stored");
    expect(text()).toContain(FAILURE);
  });

  it("a record's failure stays while its next write is on its way, and its stored write leaves the other record's", async () => {
    await write(one, "fails");
    await write(other, "fails");
    await write(one, "stored");
    expect(text()).toContain(FAILURE);
    await write(other, "held");
    expect(text()).toContain(FAILURE);
    writes[writes.length - 1].answer.resolve(null);
    await settle();
    expect(text()).not.toContain(FAILURE);
  });

  it("a record's failure comes back on the line once the failure shown over it is written away", async () => {
    const NO_SPACE = "cannot write /home/ann/.local/share/com.brivanta.app/prefs/x.json: No space left on device";
    await write(one, "fails", NO_SPACE);
    await write(other, "fails");
    expect(text()).toContain(FAILURE);
    await write(other, "stored");
    expect(text()).toContain(NO_SPACE);
    await write(one, "stored");
    expect(text()).not.toContain(NO_SPACE);
  });
});
