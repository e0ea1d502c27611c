import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "./testing/fakeBridge";
import { rebindProfile } from "../features/account/rebindProfile";
import {
  catalogLayoutOf,
  mergeRecord,
  prefsKeys,
  PROFILE_DEFAULTS,
  PROFILE_DEVICE_DEFAULTS,
  DEVICE_DEFAULTS,
  readCatalogLayout,
  readDeviceRecord,
  readProfileDeviceRecord,
  readProfileRecord,
  readSourceCheck,
  runSourceCheck,
  writeCatalogLayout,
  writeProfileDeviceRecord,
  writeProfileRecord,
} from "./prefs";
import { setSession } from "./session";

/** A native side with a preferences store and a cache folder in memory. */
function nativeStores() {
  const native = new FakeBridge();
  const prefs = new Map<string, unknown>();
  const cache = new Map<string, string>();
  native.on("prefs_get", ({ key }) => prefs.get(String(key)) ?? null);
  native.on("prefs_set", ({ key, value }) => {
    prefs.set(String(key), value);
    return null;
  });
  native.on("cache_read", ({ key }) => cache.get(String(key)) ?? null);
  native.on("cache_write", ({ key, value }) => {
    cache.set(String(key), String(value));
    return null;
  });
  native.on("cache_clear", () => ({ removed: 0, scope: "profile" }));
  return { native, prefs, cache };
}

let stores: ReturnType<typeof nativeStores>;

beforeEach(() => {
  stores = nativeStores();
  vi.stubGlobal("__BRIVANTA__", stores.native);
  vi.spyOn(console, "info").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setSession(null);
});

describe("record merges", () => {
  it.each([
    ["nothing stored gives the defaults", PROFILE_DEFAULTS.content, null, PROFILE_DEFAULTS.content],
    [
      "stored members win, missing ones come from the defaults",
      PROFILE_DEFAULTS.content,
      { hideAdult: false },
      { v: 1, hideAdult: false, blockedMovieGenreIds: [], blockedTvGenreIds: [] },
    ],
    [
      "members the defaults do not name are kept",
      DEVICE_DEFAULTS.liveSort,
      { lastChannelId: "live:1:2", channels: "az" },
      { v: 1, categories: "source", channels: "az", lastChannelId: "live:1:2" },
    ],
    ["a stored non-object counts as nothing", DEVICE_DEFAULTS.ui, "dark", DEVICE_DEFAULTS.ui],
    ["a stored list counts as nothing", DEVICE_DEFAULTS.ui, ["x"], DEVICE_DEFAULTS.ui],
  ])("%s", (_, defaults, stored, expected) => {
    expect(mergeRecord(defaults, stored)).toEqual(expected);
  });

  it("merges the subtitle style one level deeper and never shares the defaults", async () => {
    stores.prefs.set("settings.profileDevice.p1.subtitle.v1", { style: { size: 40 }, alwaysOff: true });
    const sub = await readProfileDeviceRecord("p1", "subtitle");
    expect(sub).toEqual({ ...PROFILE_DEVICE_DEFAULTS.subtitle, alwaysOff: true, style: { size: 40 } });
    sub.style.font = "Mono";
    const playback = await readProfileDeviceRecord("p1", "playback");
    playback.gateOrder.push("x");
    expect(PROFILE_DEVICE_DEFAULTS.subtitle.style).toEqual({});
    expect(PROFILE_DEVICE_DEFAULTS.playback.gateOrder).toEqual(["playlist", "addon"]);

    stores.prefs.set("settings.profileDevice.p1.subtitle.v1", { style: "big" });
    expect((await readProfileDeviceRecord("p1", "subtitle")).style).toEqual({});
  });

  it("works with autoPlay, best selection and playlist before add-on when nothing is stored", async () => {
    expect(await readProfileDeviceRecord("p1", "playback")).toMatchObject({
      autoPlay: true,
      selectionMode: "best",
      gateOrder: ["playlist", "addon"],
    });
    expect(await readDeviceRecord("av")).toEqual(DEVICE_DEFAULTS.av);
  });
});

describe("record keys and profiles", () => {
  it.each([
    [prefsKeys.profile("g/1:x", "content"), "settings.profile.g_1_x.content.v1"],
    [prefsKeys.profile(" p\\2 ", "catalog"), "settings.profile.p_2.catalog.v1"],
    [prefsKeys.profileDevice("p1", "playback"), "settings.profileDevice.p1.playback.v1"],
    [prefsKeys.profilePlaylistLive("p1", "http://h:8080"), "settings.profile.p1.playlistLive.http___h_8080.v1"],
    [prefsKeys.device("browseSort"), "settings.device.browseSort.v1"],
  ])("%s", (key, expected) => {
    expect(key).toBe(expected);
  });

  it("without a profile reads the defaults and never writes", async () => {
    stores.prefs.set("settings.profile..content.v1", { hideAdult: false });
    for (const id of [null, "", "   "]) {
      expect(await readProfileRecord(id, "content")).toEqual(PROFILE_DEFAULTS.content);
      expect(await readProfileDeviceRecord(id, "playback")).toEqual(PROFILE_DEVICE_DEFAULTS.playback);
      expect(await readCatalogLayout(id)).toEqual({ order: [], hidden: [] });
      await writeProfileRecord(id, "content", PROFILE_DEFAULTS.content);
      await writeProfileDeviceRecord(id, "playback", PROFILE_DEVICE_DEFAULTS.playback);
      await writeCatalogLayout(id, { order: ["a"], hidden: [] });
    }
    expect(stores.native.callsOf("prefs_get")).toHaveLength(0);
    expect(stores.native.callsOf("prefs_set")).toHaveLength(0);
  });

  it("passes the store's refusal on to the screen", async () => {
    stores.native.on("prefs_set", () => {
      throw "Invalid profile id in preference key";
    });
    await expect(writeProfileRecord("p1", "content", PROFILE_DEFAULTS.content)).rejects.toBe(
      "Invalid profile id in preference key",
    );
  });
});

describe("catalog layout", () => {
  it.each([
    [null, { order: [], hidden: [] }],
    [{ order: "a,b", hidden: [] }, { order: [], hidden: [] }],
    [{ order: ["a"], hidden: null }, { order: [], hidden: [] }],
    [{ order: ["a", 3, null, "b"], hidden: [{}, "c"] }, { order: ["a", "b"], hidden: ["c"] }],
  ])("%j reads as %j", (stored, layout) => {
    expect(catalogLayoutOf(stored)).toEqual(layout);
  });

  it("writes copies of both lists only", async () => {
    const order = ["provider:a"];
    await writeCatalogLayout("p1", { order, hidden: ["x"], extra: 1 } as never);
    order.push("later");
    expect(stores.prefs.get("settings.profile.p1.catalog.v1")).toEqual({ order: ["provider:a"], hidden: ["x"] });
  });
});

describe("media-source check cache", () => {
  const pillars = [{ id: "resolvers", ok: true, count: 2, error: null }];

  it("caches under the answered profile, else the session's, and forgets it on a profile switch", async () => {
    stores.native.on("media_sources_smoke", () => ({ profileId: "p1", pillars }));
    const answer = await runSourceCheck(() => 1234);
    expect(answer).toEqual({ profileId: "p1", pillars });
    expect(await readSourceCheck("p1")).toEqual({ at: 1234, pillars });

    setSession({ signedIn: true, sessionKind: "account", displayName: "a", profileId: "p2", isKidProfile: false, source: "cloud" });
    stores.native.on("media_sources_smoke", () => ({ profileId: null, pillars }));
    await runSourceCheck(() => 99);
    expect(await readSourceCheck()).toEqual({ at: 99, pillars });

    await rebindProfile({ previousProfileId: "p2", nextProfileId: "p1" });
    expect(await readSourceCheck("p2")).toBeNull();
    expect(await readSourceCheck("p1")).toEqual({ at: 1234, pillars });
  });

  it("writes nothing without any profile and reads a damaged entry as none", async () => {
    stores.native.on("media_sources_smoke", () => ({ profileId: "  ", pillars }));
    await runSourceCheck();
    expect(stores.cache.size).toBe(0);
    expect(await readSourceCheck()).toBeNull();
    stores.cache.set("ms.profile.p1.smoke.v1", "{broken");
    expect(await readSourceCheck("p1")).toBeNull();
  });
});
