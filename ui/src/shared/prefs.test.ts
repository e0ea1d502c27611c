import { describe, expect, it } from "vitest";
import { useNativeStores } from "./testing/nativeStores";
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
  writeCatalogLayout,
  writeProfileDeviceRecord,
  writeProfileRecord,
} from "./prefs";

const stores = useNativeStores();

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
    stores().prefs.set("settings.profileDevice.p1.subtitle.v1", { style: { size: 40 }, alwaysOff: true });
    const sub = await readProfileDeviceRecord("p1", "subtitle");
    expect(sub).toEqual({ ...PROFILE_DEVICE_DEFAULTS.subtitle, alwaysOff: true, style: { size: 40 } });
    sub.style.font = "Mono";
    const playback = await readProfileDeviceRecord("p1", "playback");
    playback.gateOrder.push("x");
    expect(PROFILE_DEVICE_DEFAULTS.subtitle.style).toEqual({});
    expect(PROFILE_DEVICE_DEFAULTS.playback.gateOrder).toEqual(["playlist", "addon"]);

    stores().prefs.set("settings.profileDevice.p1.subtitle.v1", { style: "big" });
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
    stores().prefs.set("settings.profile..content.v1", { hideAdult: false });
    for (const id of [null, "", "   "]) {
      expect(await readProfileRecord(id, "content")).toEqual(PROFILE_DEFAULTS.content);
      expect(await readProfileDeviceRecord(id, "playback")).toEqual(PROFILE_DEVICE_DEFAULTS.playback);
      expect(await readCatalogLayout(id)).toEqual({ order: [], hidden: [] });
      await writeProfileRecord(id, "content", PROFILE_DEFAULTS.content);
      await writeProfileDeviceRecord(id, "playback", PROFILE_DEVICE_DEFAULTS.playback);
      await writeCatalogLayout(id, { order: ["a"], hidden: [] });
    }
    expect(stores().native.callsOf("prefs_get")).toHaveLength(0);
    expect(stores().native.callsOf("prefs_set")).toHaveLength(0);
  });

  it("passes the store's refusal on to the screen", async () => {
    stores().native.on("prefs_set", () => {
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
    [{ order: ["a"], hidden: null }, { order: ["a"], hidden: [] }],
    [{ order: ["provider:b", "provider:a"] }, { order: ["provider:b", "provider:a"], hidden: [] }],
    [{ hidden: ["addon:x"] }, { order: [], hidden: ["addon:x"] }],
    [{ order: ["a", 3, null, "b"], hidden: [{}, "c"] }, { order: ["a", "b"], hidden: ["c"] }],
  ])("%j reads as %j", (stored, layout) => {
    expect(catalogLayoutOf(stored)).toEqual(layout);
  });

  it("writes copies of both lists only", async () => {
    const order = ["provider:a"];
    await writeCatalogLayout("p1", { order, hidden: ["x"], extra: 1 } as never);
    order.push("later");
    expect(stores().prefs.get("settings.profile.p1.catalog.v1")).toEqual({ order: ["provider:a"], hidden: ["x"] });
  });
});
