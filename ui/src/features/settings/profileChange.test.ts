// @vitest-environment happy-dom
// The profile settings screens on a profile change while they stay drawn: what was read or
// failed for the previous profile is gone, the screen loads again, and writes land under the
// profile whose values they change.
import { act, createElement, type ComponentType } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { setSession } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { AudioVideoSettingsScreen } from "./AudioVideoSettingsScreen";
import { ContentSettingsScreen } from "./ContentSettingsScreen";
import { PlaybackSettingsScreen } from "./PlaybackSettingsScreen";
import { SubtitleSettingsScreen } from "./SubtitleSettingsScreen";

const stores = useNativeStores();
let drawn: Drawn | null = null;
let Screen: ComponentType;

const screen = () => createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(Screen));
const text = () => drawn!.container.textContent ?? "";
const firstSelect = () => drawn!.container.querySelector("select")?.value ?? null;
const firstSwitch = () => drawn!.container.querySelector("[role=switch]")?.getAttribute("aria-checked") ?? null;

async function draws(component: ComponentType): Promise<void> {
  Screen = component;
  drawn = await draw(screen());
  await settle();
}

/** The session names another profile; the screen is drawn again as the layout above it would be. */
async function useProfile(id: string): Promise<void> {
  await act(async () => setSession({ signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId: id, profileName: id }));
  await drawn!.redraw(screen());
}

/** The second profile's reads wait until the test lets them through. */
let p2Reads: Deferred<void>;

beforeEach(() => {
  const { native, prefs } = stores();
  p2Reads = deferred<void>();
  native.on("prefs_get", ({ key }) => {
    const k = String(key);
    if (k.includes(".p2.")) return p2Reads.promise.then(() => prefs.get(k) ?? null);
    return prefs.get(k) ?? null;
  });
  native.on("discover_genres", () => ({ genres: [{ id: 28, name: "Action" }] }));
  native.on("auth_get_status", () => null);
  setSession({ signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId: "p1", profileName: "p1" });
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

interface Case {
  name: string;
  component: ComponentType;
  /** The record key of a profile, and a stored record of it. */
  key: (id: string) => string;
  record: (id: string) => unknown;
  /** What the screen shows of that record. */
  shown: () => string | null;
  /** The text a failed read shows. */
  failure: (native: string) => string;
}

const CASES: Case[] = [
  {
    name: "Subtitles",
    component: SubtitleSettingsScreen,
    key: (id) => `settings.profileDevice.${id}.subtitle.v1`,
    record: (id) => ({ v: 1, preferredLang: id === "p1" ? "fr" : "de" }),
    shown: firstSelect,
    failure: (t) => t,
  },
  {
    name: "Playback",
    component: PlaybackSettingsScreen,
    key: (id) => `settings.profileDevice.${id}.playback.v1`,
    record: (id) => ({ v: 1, autoPlay: id !== "p1" }),
    shown: firstSwitch,
    failure: (t) => t,
  },
  {
    name: "Audio & Video",
    component: AudioVideoSettingsScreen,
    key: (id) => `settings.profileDevice.${id}.subtitle.v1`,
    record: (id) => ({ v: 1, preferredAudioLang: id === "p1" ? "fr" : "de", audioLangMigrated: true }),
    shown: firstSelect,
    failure: () => "Could not load audio and video settings.",
  },
  {
    name: "Content preferences",
    component: ContentSettingsScreen,
    key: (id) => `settings.profile.${id}.content.v1`,
    record: (id) => ({ v: 1, hideAdult: id !== "p1" }),
    shown: firstSwitch,
    failure: (t) => t,
  },
];

describe.each(CASES)("the $name screen on a profile change", ({ component, key, record, shown, failure }) => {
  it("drops the previous profile's read failure, shows “Loading…”, then the next profile's values", async () => {
    const { native, prefs } = stores();
    prefs.set(key("p2"), record("p2"));
    native.on("prefs_get", ({ key: k }) => {
      if (String(k).includes(".p1.")) throw "Preferences store is not readable";
      return p2Reads.promise.then(() => prefs.get(String(k)) ?? null);
    });
    await draws(component);
    expect(text()).toContain(failure("Preferences store is not readable"));

    await useProfile("p2");
    expect(text()).not.toContain(failure("Preferences store is not readable"));
    expect(text()).toContain("Loading…");
    p2Reads.resolve();
    await settle();
    expect(text()).not.toContain(failure("Preferences store is not readable"));
    expect(shown()).not.toBeNull();
  });
});

describe("the Audio & Video screen", () => {
  it("drops the previous profile's audio languages, shows “Loading…”, then shows the next profile's", async () => {
    const { prefs } = stores();
    prefs.set("settings.profileDevice.p1.subtitle.v1", { v: 1, preferredAudioLang: "fr", audioLangMigrated: true });
    prefs.set("settings.profileDevice.p2.subtitle.v1", { v: 1, preferredAudioLang: "de", audioLangMigrated: true });
    await draws(AudioVideoSettingsScreen);
    expect(firstSelect()).toBe("fr");
    await useProfile("p2");
    expect([firstSelect(), text().includes("Loading…")]).toEqual([null, true]);
    p2Reads.resolve();
    await settle();
    expect([firstSelect(), text().includes("Loading…")]).toEqual(["de", false]);
  });

  it("never writes the previous profile's audio languages into the next profile's record", async () => {
    const { prefs } = stores();
    prefs.set("settings.profileDevice.p1.subtitle.v1", { v: 1, preferredAudioLang: "fr", audioLangMigrated: true });
    prefs.set("settings.profileDevice.p2.subtitle.v1", { v: 1, preferredAudioLang: "de", audioLangMigrated: true });
    await draws(AudioVideoSettingsScreen);
    const chooseSecondary = async (lang: string) => {
      const secondary = drawn!.container.querySelectorAll("select")[1];
      if (!secondary) return;
      await act(async () => {
        secondary.value = lang;
        secondary.dispatchEvent(new Event("change", { bubbles: true }));
      });
      await settle();
    };
    await useProfile("p2");
    // what the screen offers while the next profile's record loads
    await chooseSecondary("ko");
    p2Reads.resolve();
    await settle();
    await chooseSecondary("ja");
    expect(prefs.get("settings.profileDevice.p2.subtitle.v1")).toMatchObject({ preferredAudioLang: "de", secondaryAudioLang: "ja" });
    expect(prefs.get("settings.profileDevice.p1.subtitle.v1")).toEqual({ v: 1, preferredAudioLang: "fr", audioLangMigrated: true });
  });
});
