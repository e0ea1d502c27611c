import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "./testing/fakeBridge";
import * as account from "../features/account/account";
import * as catalog from "../features/browse/catalog";
import * as library from "../features/library/library";
import * as mediaSources from "../features/mediaSources/mediaSources";
import * as playlists from "../features/playlists/playlists";
import { playerApi } from "../features/player/player";
import * as shell from "./shell";
import * as update from "../features/update/update";

let native: FakeBridge;

beforeEach(() => {
  native = new FakeBridge();
  vi.stubGlobal("__BRIVANTA__", native);
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const item = { id: "movie-1", title: "T", poster: "p", type: "movie", tmdb: "1" };

describe("command wrappers send the command table's keys, optional ones as null", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["select profile without PIN", () => account.authSelectProfile("p1"), "auth_select_profile", { profileId: "p1", pin: null }],
    ["create profile", () => account.authCreateProfile({ name: "K", isKid: true }), "auth_create_profile", { name: "K", isKid: true, avatarId: null }],
    [
      "update profile",
      () => account.authUpdateProfile({ profileId: "p", name: "N", isKid: false, avatarId: "203" }),
      "auth_update_profile",
      { profileId: "p", name: "N", isKid: false, avatarId: "203", pin: null },
    ],
    ["delete profile", () => account.authDeleteProfile("p", "1234"), "auth_delete_profile", { profileId: "p", pin: "1234" }],
    ["clear a PIN", () => account.authSetProfilePin({ profileId: "p", newPin: "" }), "auth_set_profile_pin", { profileId: "p", currentPin: null, newPin: "" }],
    ["catalogue page 1 by default", () => catalog.catalogBrowse("provider:x"), "catalog_browse", { catalogId: "provider:x", page: 1 }],
    [
      "discover",
      () => catalog.discoverFetch({ mediaType: "tv", genreId: 18 }),
      "discover_fetch",
      { mediaType: "tv", page: null, sortBy: null, genreId: 18, yearFrom: null, yearTo: null, voteAverageMin: null },
    ],
    ["search", () => catalog.searchQuery("blade"), "search_query", { query: "blade", page: null, mediaFilter: null }],
    ["import in auto mode", () => playlists.playlistsRunImport(4), "playlists_run_import", { request: { id: 4, mode: "auto" } }],
    ["validate resolver", () => mediaSources.resolversValidate("torbox", "k"), "resolvers_validate", { request: { name: "torbox", credential: "k" } }],
    ["preview manifest", () => mediaSources.addonsPreviewManifest("https://a/manifest.json"), "addons_preview_manifest", { request: { url: "https://a/manifest.json" } }],
    ["install add-on, active", () => mediaSources.addonsInstall("https://a/manifest.json"), "addons_install", { request: { url: "https://a/manifest.json", active: true } }],
    ["install Orion inactive", () => mediaSources.orionInstall("https://o/manifest.json", false), "orion_install", { request: { url: "https://o/manifest.json", active: false } }],
    ["guest watched", () => library.guestLibraryToggleWatched(item), "guest_library_toggle_watched", { item, season: null, episode: null }],
    ["ping", () => shell.ping(), "ping", { echo: null }],
    ["load", () => playerApi.load({ url: "http://x/a.mp4" }), "player_load", { url: "http://x/a.mp4", headers: null, isLive: false, startPositionSec: null, title: null }],
    [
      "device av defaults",
      () => playerApi.applyDeviceAv({}),
      "player_apply_device_av",
      { hwdec: "auto", downmixStereo: false, amplificationDb: 0, matchFrameRate: false },
    ],
    [
      "device av shaping",
      () => playerApi.applyDeviceAv({ hwdec: "off", downmixStereo: "yes", amplificationDb: 7.6, matchFrameRate: true }),
      "player_apply_device_av",
      { hwdec: "off", downmixStereo: false, amplificationDb: 5, matchFrameRate: true },
    ],
    [
      "device av rounding below zero",
      () => playerApi.applyDeviceAv({ downmixStereo: true, amplificationDb: -0.4 }),
      "player_apply_device_av",
      { hwdec: "auto", downmixStereo: true, amplificationDb: 0, matchFrameRate: false },
    ],
    ["external subtitle", () => playerApi.addExternalSubtitle("https://s/x.srt"), "player_add_external_subtitle", { url: "https://s/x.srt", title: null, lang: null }],
    [
      "configure window",
      () => playerApi.configureWindow({ width: 640 }),
      "player_configure_window",
      { title: null, width: 640, height: null, x: null, y: null, onTop: null },
    ],
    ["subtitles off", () => playerApi.setSubtitleTrack(null), "player_set_subtitle_track", { id: null }],
    ["cache write as JSON text", () => shell.cacheWrite("k", { a: [1] }), "cache_write", { key: "k", value: '{"a":[1]}' }],
    ["cache write of nothing", () => shell.cacheWrite("k", undefined), "cache_write", { key: "k", value: "null" }],
    ["offline cache clear", () => shell.clearOfflineCache(), "cache_clear", { scope: "offline", profileId: null }],
    ["profile cache clear", () => shell.clearProfileCache("p1"), "cache_clear", { scope: "profile", profileId: "p1" }],
    ["all profiles' cache clear", () => shell.clearProfileCache(), "cache_clear", { scope: "profile", profileId: null }],
    ["update install", () => update.installUpdate({ build: 131 } as never), "update_install", { manifest: { build: 131 } }],
  ])("%s", async (_, call, cmd, args) => {
    native.on(cmd, () => null);
    await call();
    expect(native.calls).toEqual([{ cmd, args }]);
  });
});

describe("cache and preference reads", () => {
  it.each([
    [null, null],
    ["", null],
    ["{broken", null],
    ['{"rows":[]}', { rows: [] }],
    ["130", 130],
  ])("cache text %j reads as %j", async (text, value) => {
    native.on("cache_read", () => text);
    expect(await shell.cacheRead("update.skipBuild")).toEqual(value);
  });

  it("gives null for a preference with nothing stored, and passes failures on", async () => {
    native.on("prefs_get", () => undefined);
    expect(await shell.prefsGet("settings.device.ui.v1")).toBeNull();
    native.on("prefs_get", () => {
      throw "Unknown preference key: x";
    });
    await expect(shell.prefsGet("x")).rejects.toBe("Unknown preference key: x");
  });
});
