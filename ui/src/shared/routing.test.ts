import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "./testing/memoryStorage";
import type { PageSession } from "./session";
import {
  authBackFallback,
  canRouteDeepLink,
  deviceManagerExit,
  isNonBrowseRoute,
  landingTarget,
  lastBrowseRoute,
  mainLayoutDeviceRedirect,
  parseDeepLink,
  peekPendingDeepLink,
  profileGuardDecision,
  accountGuardAllows,
  profilesScreenRedirect,
  guestScreenRedirect,
  rememberPendingDeepLink,
  signInLanding,
  snapshotStep,
  storeLastBrowse,
  takePendingDeepLink,
} from "./routing";

function session(over: Partial<PageSession>): PageSession {
  return { signedIn: false, sessionKind: "none", displayName: "x", isKidProfile: false, source: "cloud", ...over };
}

const none = session({});
const accountNoProfile = session({ signedIn: true, sessionKind: "account" });
const account = session({ signedIn: true, sessionKind: "account", profileId: "p1" });
const guestNoProfile = session({ sessionKind: "guest" });
const guest = session({ sessionKind: "guest", profileId: "guest_main" });

describe("parseDeepLink", () => {
  it.each([
    ["brivanta://detail/tmdb:movie:603", "/detail/tmdb%3Amovie%3A603"],
    ["brivanta:search?q=blade runner", "/search?q=blade%20runner"],
    ["brivanta://live/live:7:1201", "/live?channel=live%3A7%3A1201"],
    ["brivanta://home", "/"],
    // one slash, none, three, and any letter case of the scheme
    ["brivanta:detail/abc", "/detail/abc"],
    ["brivanta:/detail/abc", "/detail/abc"],
    ["BRIVANTA:///detail/abc", "/detail/abc"],
    ["  brivanta://DETAIL/abc  ", "/detail/abc"],
    // ids keep their inner slashes, escapes are decoded then encoded once
    ["brivanta://detail/tmdb/tv/1399", "/detail/tmdb%2Ftv%2F1399"],
    ["brivanta://detail/tmdb%3Amovie%3A603", "/detail/tmdb%3Amovie%3A603"],
    ["brivanta://detail/%20%20", null],
    ["brivanta://detail", null],
    ["brivanta://detail/bad%zzescape", null],
    // the path form below another host
    ["brivanta://app/detail/tmdb:tv:1", "/detail/tmdb%3Atv%3A1"],
    ["brivanta://app/search?q=x", "/search?q=x"],
    ["brivanta://app/live/ch%201", "/live?channel=ch%201"],
    ["brivanta://app/home", "/"],
    ["brivanta://search", "/search"],
    ["brivanta://search?q=%20%20", "/search"],
    ["brivanta://search?q=a%26b", "/search?q=a%26b"],
    ["brivanta://live?channel=", "/live"],
    ["brivanta://live?channel=live:1:2", "/live?channel=live%3A1%3A2"],
    ["brivanta://live/%E0%A4%A", null],
    ["brivanta:", "/"],
    ["brivanta://", "/"],
    ["brivanta://settings", null],
    ["brivanta://title/movie/42", null],
    ["https://example.com/detail/1", null],
    ["detail/1", null],
    ["", null],
    ["   ", null],
  ])("%j → %j", (text, route) => {
    expect(parseDeepLink(text)).toBe(route);
  });
});

describe("parseDeepLink with malformed escapes", () => {
  // An address whose escapes are malformed opens nothing, wherever the escape sits; a literal
  // "%" is written "%25".
  it.each([
    ["brivanta://search?q=%E0%A4%A", null],
    ["brivanta:search?q=100%", null],
    ["brivanta://app/search?q=%zz", null],
    ["brivanta://search?q=ok&from=%E0", null],
    ["brivanta://search?q=ok&%zz=1", null],
    ["brivanta://live?channel=%E0%A4%A", null],
    ["brivanta://live?channel=live:1%", null],
    ["brivanta://app/live?channel=%G1", null],
    ["brivanta://home?from=%", null],
    ["brivanta://search/%zz?q=x", null],
    // well-formed escapes, and a "+" as a blank in a query value
    ["brivanta:search?q=100%25", "/search?q=100%25"],
    ["brivanta://search?q=%E0%A4%A4", "/search?q=%E0%A4%A4"],
    ["brivanta://search?q=blade+runner", "/search?q=blade%20runner"],
    ["brivanta://live?channel=live%3A7%3A1201", "/live?channel=live%3A7%3A1201"],
    ["brivanta://search?q=x&", "/search?q=x"],
  ])("%j → %j", (text, route) => {
    expect(parseDeepLink(text)).toBe(route);
  });
});

describe("guards and landings", () => {
  it.each([
    ["no session", null, { show: false, redirect: "/whos-watching" }, false],
    ["no profile, kind none", none, { show: false, redirect: "/whos-watching" }, false],
    ["account without profile", accountNoProfile, { show: false, redirect: "/profiles" }, true],
    ["account with profile", account, { show: true }, true],
    ["guest without profile", guestNoProfile, { show: false, redirect: "/whos-watching" }, false],
    ["guest with profile", guest, { show: true }, false],
    ["blank profile id", session({ signedIn: true, sessionKind: "account", profileId: "  " }), { show: false, redirect: "/profiles" }, true],
  ])("%s", (_, s, profileGuard, accountGuard) => {
    expect(profileGuardDecision(s)).toEqual(profileGuard);
    expect(accountGuardAllows(s)).toBe(accountGuard);
  });

  it.each([
    [null, { kind: "form" }, "/whos-watching", null],
    [none, { kind: "form" }, "/whos-watching", null],
    [guest, { kind: "form" }, "/", null],
    [guestNoProfile, { kind: "form" }, "/whos-watching", null],
    [accountNoProfile, { kind: "profiles" }, null, "/profiles"],
    [account, { kind: "chosen" }, null, "/"],
  ])("sign-in, profiles and guest screens for %j", (s, signIn, profilesRedirect, guestRedirect) => {
    expect(signInLanding(s)).toEqual(signIn);
    expect(profilesScreenRedirect(s)).toBe(profilesRedirect);
    expect(guestScreenRedirect(s)).toBe(guestRedirect);
  });

  it.each([
    [null, "/"],
    ["", "/"],
    ["/login", "/"],
    ["/profiles", "/"],
    ["/login?x=1", "/"],
    ["/detail/abc", "/detail/abc"],
    ["/search?q=x", "/search?q=x"],
  ])("landing target %j → %j", (target, route) => {
    expect(landingTarget(target)).toBe(route);
  });
});

describe("deep links waiting for a profile", () => {
  beforeEach(() => vi.stubGlobal("sessionStorage", new MemoryStorage()));
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["/detail/x", null, false],
    ["/detail/x", none, false],
    ["/detail/x", accountNoProfile, false],
    ["/detail/x", account, true],
    ["/settings/profiles", account, true],
    ["/detail/x", guestNoProfile, false],
    ["/detail/x", guest, true],
    ["/player?url=x", guest, false],
    ["/settings/devices", guest, false],
    ["/devices", guest, false],
  ])("canRouteDeepLink(%j) for %j is %j", (route, s, ok) => {
    expect(canRouteDeepLink(route, s)).toBe(ok);
  });

  it("keeps one pending route until it is taken", () => {
    expect(peekPendingDeepLink()).toBeNull();
    rememberPendingDeepLink("/detail/a");
    rememberPendingDeepLink("/detail/b");
    expect(peekPendingDeepLink()).toBe("/detail/b");
    expect(takePendingDeepLink()).toBe("/detail/b");
    expect(takePendingDeepLink()).toBeNull();
  });

  it("survives refused storage", () => {
    vi.stubGlobal("sessionStorage", {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    });
    expect(() => rememberPendingDeepLink("/detail/a")).not.toThrow();
    expect(takePendingDeepLink()).toBeNull();
    expect(lastBrowseRoute()).toBe("/");
  });
});

describe("last browse route", () => {
  beforeEach(() => vi.stubGlobal("sessionStorage", new MemoryStorage()));
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["/player", true],
    ["/player?url=x", true],
    ["/player/x", true],
    ["/devices", true],
    ["/settings/profiles", true],
    ["/settings/devices", true],
    ["/playerx", false],
    ["/settings", false],
    ["/settings/profilesx", false],
    ["/", false],
  ])("%j is a non-browse route: %j", (route, non) => {
    expect(isNonBrowseRoute(route)).toBe(non);
  });

  it("stores browse routes only and falls back to the home route", () => {
    expect(lastBrowseRoute()).toBe("/");
    storeLastBrowse("/search?q=x");
    storeLastBrowse("/player?url=x");
    storeLastBrowse("/settings/devices");
    storeLastBrowse("relative");
    expect(lastBrowseRoute()).toBe("/search?q=x");
    // A stored value that breaks the rule is not used.
    sessionStorage.setItem("brivanta.lastBrowse", "/player");
    expect(lastBrowseRoute()).toBe("/");
  });

  it.each([
    ["/detail/a", "/detail/a"],
    ["/register", "/"],
    ["/login", "/"],
  ])("the auth Back on a fresh window after %j goes to %j", (stored, route) => {
    storeLastBrowse(stored);
    expect(authBackFallback()).toBe(route);
  });
});

describe("device snapshots", () => {
  it.each([
    [{ deviceRevoked: true, needsEnroll: true }, true, "revoked", "/whos-watching"],
    [{ deviceRevoked: false, needsEnroll: true }, true, "enroll", "/devices"],
    [{ deviceRevoked: false, needsEnroll: true }, false, "show", "/devices"],
    [{ deviceRevoked: false, needsEnroll: false }, true, "leave", null],
    [{ deviceRevoked: false, needsEnroll: false }, false, "leave", null],
  ])("%j (first %j) → %s", (snap, first, step, layout) => {
    expect(snapshotStep(snap, first).kind).toBe(step);
    expect(mainLayoutDeviceRedirect(snap)).toBe(layout);
  });

  it.each([
    [account, "/detail/x", "/detail/x"],
    [account, null, "/"],
    [accountNoProfile, "/detail/x", "/profiles"],
    [null, null, "/profiles"],
  ])("Device Manager leaves %j with link %j for %j", (s, link, route) => {
    expect(deviceManagerExit(s, link)).toBe(route);
  });
});
