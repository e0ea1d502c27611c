// @vitest-environment happy-dom
// The source check on a profile change while it runs: the screen follows the new profile.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { setSession } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { settle } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { SourceCheckScreen } from "./SourceCheckScreen";
import { button, drawScreen, press, unmountScreens } from "./screenTesting";

const stores = useNativeStores();
afterEach(unmountScreens);

const pillars = [{ id: "resolvers", ok: true, count: 2, error: null }];
const shownPillars = () => [...document.querySelectorAll(".item-list strong")].map((el) => el.textContent);

describe("the source check", () => {
  it("a check whose profile is left while it runs ends there: the button is free and nothing of it is shown", async () => {
    const { native, cache } = stores();
    cache.set("ms.profile.p1.smoke.v1", JSON.stringify({ at: 1000, pillars: [{ id: "playlists", ok: false, count: 0, error: "offline" }] }));
    const answer = deferred<unknown>();
    native.on("media_sources_smoke", () => answer.promise);
    await drawScreen(native, SourceCheckScreen);
    expect(shownPillars()).toEqual(["playlists"]);
    await press("Check sources");
    expect(button("Running…").disabled).toBe(true);

    native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", displayName: "Viewer", profileId: "p2", isKidProfile: false }));
    await act(async () => setSession({ signedIn: true, sessionKind: "account", displayName: "Viewer", profileId: "p2", isKidProfile: false, source: "cloud" }));
    await settle();
    expect(button("Check sources").disabled).toBe(false);
    expect(shownPillars()).toEqual([]);
    answer.resolve({ profileId: "p1", pillars });
    await settle();
    expect(shownPillars()).toEqual([]);

    native.on("media_sources_smoke", () => ({ profileId: "p2", pillars }));
    await press("Check sources");
    expect(native.callsOf("media_sources_smoke")).toHaveLength(2);
    expect(shownPillars()).toEqual(["resolvers"]);
  });
});
