// @vitest-environment happy-dom
// The Subtitles screen on the paths after its first read: a failed read, another profile.
import { ROUTER_FUTURE } from "../../shared/routing";
import { createElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
import { setSession, type PageSession } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { SubtitleSettingsScreen } from "./SubtitleSettingsScreen";

const stores = useNativeStores();
let drawn: Drawn | null = null;

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

function profile(profileId: string): PageSession {
  return { signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId, profileName: profileId };
}

const screen = () =>
  createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(SubtitleSettingsScreen));
const text = () => drawn!.container.textContent ?? "";
const preferred = () => drawn!.container.querySelector("select")?.value;

describe("the Subtitles screen", () => {
  it("shows a failed read's text without “Loading…”", async () => {
    setSession(profile("p-main"));
    stores().native.on("prefs_get", () => {
      throw "Preferences store is not readable";
    });
    drawn = await draw(screen());
    await settle();
    expect(text()).toContain("Preferences store is not readable");
    expect(text()).not.toContain("Loading…");
  });

  it("shows the new profile's record when the previous profile's read answers last", async () => {
    const reads = new Map<string, Deferred<unknown>>();
    stores().native.on("prefs_get", ({ key }) => {
      const answer = deferred<unknown>();
      reads.set(String(key), answer);
      return answer.promise;
    });
    setSession(profile("p-main"));
    drawn = await draw(screen());
    setSession(profile("p-kids"));
    await drawn.redraw(screen());
    reads.get("settings.profileDevice.p-kids.subtitle.v1")!.resolve({ v: 1, preferredLang: "de" });
    await settle();
    reads.get("settings.profileDevice.p-main.subtitle.v1")!.resolve({ v: 1, preferredLang: "fr" });
    await settle();
    expect(preferred()).toBe("de");
  });
});
