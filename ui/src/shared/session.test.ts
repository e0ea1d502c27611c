import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStatus } from "./testing/authStatus";
import { FakeBridge } from "./testing/fakeBridge";
import { currentSession, restoreSession, sessionKindOf, setSession, toPageSession } from "./session";

const status = authStatus;

describe("sessionKindOf", () => {
  it.each([
    ["no session", null, "none"],
    ["own kind wins over the flag", { signedIn: true, sessionKind: "guest" as const }, "guest"],
    ["signed in without a kind", { signedIn: true }, "account"],
    ["signed out without a kind", { signedIn: false }, "none"],
    ["kind none while signed in", { signedIn: true, sessionKind: "none" as const }, "none"],
  ])("%s", (_, session, kind) => {
    expect(sessionKindOf(session)).toBe(kind);
  });
});

describe("toPageSession", () => {
  it.each([
    ["display name first", { displayName: "Ann", email: "a@x", profileName: "Kids" }, "Ann"],
    ["empty display name falls to the email", { displayName: "", email: "a@x", profileName: "Kids" }, "a@x"],
    ["then the profile name", { profileName: "Kids" }, "Kids"],
    ["a guest without names", { sessionKind: "guest" as const }, "Guest"],
    ["an account without names", { signedIn: true }, "Signed in"],
    ["no session at all", {}, "Signed in"],
  ])("displayName: %s", (_, over, name) => {
    expect(toPageSession(status(over)).displayName).toBe(name);
  });

  it("takes the kind from the status, else from the flag, and leaves null fields absent", () => {
    expect(toPageSession(status({ signedIn: true, profileId: "p1", email: "a@x" }))).toEqual({
      signedIn: true,
      sessionKind: "account",
      displayName: "a@x",
      email: "a@x",
      profileId: "p1",
      isKidProfile: false,
      source: "cloud",
    });
    const guest = toPageSession(status({ sessionKind: "guest", profileId: "guest_kid", profileName: "Kids", isKidProfile: true, language: "en" }));
    expect(guest).toMatchObject({ signedIn: false, sessionKind: "guest", profileId: "guest_kid", isKidProfile: true, language: "en" });
    expect("email" in guest).toBe(false);
    // An unknown kind from native is not taken over.
    expect(toPageSession(status({ signedIn: true, sessionKind: "weird" as never })).sessionKind).toBe("account");
  });
});

describe("session store", () => {
  let native: FakeBridge;
  beforeEach(() => {
    native = new FakeBridge();
    vi.stubGlobal("__BRIVANTA__", native);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    setSession(null);
  });

  it("restores from auth_get_status and counts a failure as no session", async () => {
    native.on("auth_get_status", () => status({ signedIn: true, profileId: "p1", profileName: "Main" }));
    const s = await restoreSession();
    expect(s?.profileId).toBe("p1");
    expect(currentSession()).toBe(s);

    native.on("auth_get_status", () => {
      throw "Session file is damaged";
    });
    expect(await restoreSession()).toBeNull();
    expect(currentSession()).toBeNull();
  });
});
