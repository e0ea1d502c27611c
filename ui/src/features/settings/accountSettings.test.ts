// @vitest-environment happy-dom
// The Account settings screen while the session it restores on opening is on its way.
import { createElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { setSession, type PageSession } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { AccountSettingsScreen } from "./AccountSettingsScreen";

const stores = useNativeStores();
let drawn: Drawn | null = null;

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

const GUEST: PageSession = { signedIn: false, sessionKind: "guest", displayName: "Guest", profileId: "g1", profileName: "Kim", isKidProfile: false, source: "cloud" };
const ACCOUNT: PageSession = { signedIn: true, sessionKind: "account", displayName: "Ann", email: "ann@example.test", profileId: "p1", profileName: "Ann", isKidProfile: false, source: "cloud" };

describe("the Account settings screen", () => {
  it.each([
    ["a guest", GUEST, { signedIn: false, sessionKind: "guest", displayName: "Guest", profileId: "g1", profileName: "Kim" }, "Browsing as Kim. ", false],
    ["an account", ACCOUNT, { signedIn: true, sessionKind: "account", displayName: "Ann", email: "ann@example.test", profileId: "p1", profileName: "Ann" }, "ann@example.test\nprofile: Ann", true],
  ])("shows %s's page session while the restore is on its way, and the same once it answers", async (_who, session, status, shown, signOut) => {
    const answer = deferred<unknown>();
    stores().native.on("auth_get_status", () => answer.promise);
    setSession(session);
    drawn = await draw(createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(AccountSettingsScreen)));
    const now = () => [drawn!.container.textContent!.includes(shown), [...drawn!.container.querySelectorAll("button")].some((b) => b.textContent === "Sign out")];
    expect(now()).toEqual([true, signOut]);
    answer.resolve(status);
    await settle();
    expect(now()).toEqual([true, signOut]);
  });
});
