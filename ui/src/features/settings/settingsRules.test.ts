import { describe, expect, it } from "vitest";
import { PROFILE_DEFAULTS, PROFILE_DEVICE_DEFAULTS, DEVICE_DEFAULTS, type ContentRecord } from "../../shared/prefs";
import type { AppInfo } from "../../shared/shell";
import type { AddonRow } from "../mediaSources/mediaSources";
import type { PlaylistRow } from "../playlists/playlists";
import {
  aboutLines,
  autoPlayOn,
  decodingOf,
  gateOrderOf,
  languageChoice,
  safetyOf,
  selectionModeOf,
  amplificationShown,
  catalogLinesOf,
  clearedText,
  layoutOfLines,
  hubStatusLine,
  migrateAudioLanguage,
  moveEntry,
  OFFSET_LIMITS,
  pickerColour,
  previewStyleOf,
  SIZE_LIMITS,
  stepValue,
  streamSourceCount,
  toggleBlockedGenre,
  TOO_MANY_GENRES,
  withFilter,
  withMaxFileSize,
  withStyleMember,
} from "./settingsRules";

const playback = PROFILE_DEVICE_DEFAULTS.playback;

function playlist(over: Partial<PlaylistRow>): PlaylistRow {
  return { id: 1, name: "P", playlistType: "xtream", isActive: true, isPrimaryLiveTv: true, enabledAsMediaSource: true, ...over };
}

function addon(over: Partial<AddonRow>): AddonRow {
  return { id: 1, name: "A", urlHint: null, isActive: true, kind: "", source: "sync", manageable: true, resources: [], ...over };
}

describe("playback record changes", () => {
  it("adds a filter once and removes it wherever it is", () => {
    const once = withFilter(withFilter(playback, "4k", true), "4k", true);
    expect(once.filters).toEqual(["4k"]);
    expect(withFilter({ ...playback, filters: ["hdr", "4k", "dv"] }, "4k", false).filters).toEqual(["hdr", "dv"]);
  });

  it("stores no size member for No limit", () => {
    const limited = withMaxFileSize(playback, 4096);
    expect(limited.maxFileSizeMb).toBe(4096);
    expect("maxFileSizeMb" in withMaxFileSize(limited, null)).toBe(false);
  });

  it.each([
    [["playlist", "addon"], 0, 1, ["addon", "playlist"]],
    [["playlist", "addon"], 1, -1, ["addon", "playlist"]],
    [["playlist", "addon"], 0, -1, ["playlist", "addon"]],
    [["playlist", "addon"], 1, 1, ["playlist", "addon"]],
  ] as const)("moves %j entry %i by %i", (list, index, step, expected) => {
    expect(moveEntry(list, index, step)).toEqual(expected);
  });
});

describe("playback record controls", () => {
  it("works with Auto Play on, Best and playlist before add-on when nothing is stored", () => {
    expect([autoPlayOn(playback), selectionModeOf(playback), gateOrderOf(playback)]).toEqual([true, "best", ["playlist", "addon"]]);
  });

  it.each([
    ["Auto Play stays on for anything but false", { autoPlay: undefined }, true],
    ["Auto Play off", { autoPlay: false }, false],
  ] as const)("%s", (_name, over, on) => {
    expect(autoPlayOn({ ...playback, ...over } as never)).toBe(on);
  });

  it("shows a stored mode and lane order", () => {
    const stored = { ...playback, selectionMode: "custom", gateOrder: ["addon", "playlist"] };
    expect([selectionModeOf(stored), gateOrderOf(stored)]).toEqual(["custom", ["addon", "playlist"]]);
    expect(selectionModeOf({ ...playback, selectionMode: "" })).toBe("best");
  });
});

describe("content record controls", () => {
  it.each([
    ["a kids profile is always on and locked", true, { hideAdult: false }, { on: true, disabled: true }],
    ["on unless hideAdult is false", false, {}, { on: true, disabled: false }],
    ["off when hideAdult is false", false, { hideAdult: false }, { on: false, disabled: false }],
  ] as const)("Safety: %s", (_name, kids, over, shown) => {
    expect(safetyOf(kids, { ...PROFILE_DEFAULTS.content, ...over })).toEqual(shown);
  });
});

describe("stream source count", () => {
  it.each([
    ["one media-source playlist, no add-ons", [playlist({})], [], 1],
    ["one playlist and one active synchronised add-on", [playlist({})], [addon({})], 2],
    ["inactive or not a media source", [playlist({ isActive: false }), playlist({ enabledAsMediaSource: false })], [], 0],
    ["account rows never count", [], [addon({ source: "account", resources: ["stream"] })], 0],
    ["inactive add-ons never count", [], [addon({ isActive: false })], 0],
    ["failed lists count as empty", null, null, 0],
  ] as const)("%s", (_name, lists, addons, expected) => {
    expect(streamSourceCount(lists as PlaylistRow[] | null, addons as AddonRow[] | null)).toBe(expected);
  });
});

describe("blocking genres", () => {
  const content = (movie: number[], tv: number[]): ContentRecord => ({
    ...PROFILE_DEFAULTS.content,
    blockedMovieGenreIds: movie,
    blockedTvGenreIds: tv,
  });

  it("refuses a fourth distinct genre", () => {
    expect(toggleBlockedGenre(content([1, 2], [3]), "tv", 4)).toEqual({ refused: TOO_MANY_GENRES });
  });

  it("always allows unblocking one of three", () => {
    expect(toggleBlockedGenre(content([1, 2], [3]), "movie", 2)).toEqual({ record: content([1], [3]) });
  });

  it("counts the same id under both kinds once", () => {
    expect(toggleBlockedGenre(content([1, 2, 3], []), "tv", 3)).toEqual({ record: content([1, 2, 3], [3]) });
  });
});

describe("subtitle style", () => {
  it.each([
    [200, 1, SIZE_LIMITS, 200],
    [50, -1, SIZE_LIMITS, 50],
    [100, 1, SIZE_LIMITS, 105],
    [-20, -1, OFFSET_LIMITS, -20],
    [150, 1, OFFSET_LIMITS, 150],
  ] as const)("stepper from %i by %i", (value, direction, limits, expected) => {
    expect(stepValue(value, direction, limits)).toBe(expected);
  });

  it("shows a colour word as white in the picker while the preview keeps it", () => {
    expect(pickerColour("red")).toBe("#ffffff");
    expect(pickerColour("#ffcc00")).toBe("#ffcc00");
    expect(previewStyleOf({ color: "red" }).color).toBe("red");
  });

  it("draws the background only when it is on", () => {
    expect(previewStyleOf({ background: "#112233" }).background).toBe("transparent");
    expect(previewStyleOf({ backgroundOn: true }).background).toBe("#00000080");
    expect(previewStyleOf({ backgroundOn: true, bold: true, sizePercent: 200 })).toMatchObject({ fontWeight: 700, fontSize: "2.1rem" });
  });

  it.each([
    [300, 200, 96],
    [10, 50, 28],
    [103, 105, 58],
    [100, 100, 55],
  ])("stores size %i as %i percent with the engine size %i", (given, percent, size) => {
    expect(withStyleMember({}, "sizePercent", given)).toMatchObject({ sizePercent: percent, size });
  });

  it.each([
    ["off stores a transparent background", {}, "backgroundOn", false, "#00000000"],
    ["on without a colour takes the default", {}, "backgroundOn", true, "#00000080"],
    ["on keeps a chosen colour", { background: "#11223344" }, "backgroundOn", true, "#11223344"],
    ["on again after off shows the default, not the stored transparent one", { backgroundOn: false, background: "#00000000" }, "backgroundOn", true, "#00000080"],
    ["another member keeps an off background transparent", { backgroundOn: false, background: "#00000000" }, "bold", true, "#00000000"],
  ] as const)("background: %s", (_name, style, member, value, background) => {
    expect(withStyleMember(style, member, value).background).toBe(background);
  });
});

describe("audio", () => {
  it("copies the device language once and marks the record", () => {
    const av = { ...DEVICE_DEFAULTS.av, preferredAudioLang: "de" };
    const first = migrateAudioLanguage(PROFILE_DEVICE_DEFAULTS.subtitle, av);
    expect(first).toMatchObject({ changed: true, record: { preferredAudioLang: "de", audioLangMigrated: true } });
    const second = migrateAudioLanguage({ ...first.record, preferredAudioLang: null }, av);
    expect(second.changed).toBe(false);
    expect(second.record.preferredAudioLang).toBeNull();
  });

  it("keeps the profile's own language", () => {
    const av = { ...DEVICE_DEFAULTS.av, preferredAudioLang: "de" };
    const { record } = migrateAudioLanguage({ ...PROFILE_DEVICE_DEFAULTS.subtitle, preferredAudioLang: "fr" }, av);
    expect(record.preferredAudioLang).toBe("fr");
  });

  it.each([
    ["off", "off"],
    ["auto", "auto"],
    ["vaapi", "auto"],
  ])("hardware decoding %s shows %s", (hwdec, shown) => {
    expect(decodingOf({ ...DEVICE_DEFAULTS.av, hwdec })).toBe(shown);
  });

  it.each([
    ["  de ", "de"],
    ["", null],
    ["   ", null],
  ])("language choice %j is stored as %j", (given, stored) => {
    expect(languageChoice(given)).toBe(stored);
  });

  it.each([
    [7, 5],
    [-2, 0],
    [2.6, 3],
    ["x", 0],
  ])("shows amplification %j as %i", (given, expected) => {
    expect(amplificationShown(given)).toBe(expected);
  });
});

describe("hub, storage and about texts", () => {
  it.each([
    [null, "Not signed in"],
    [{ sessionKind: "guest", profileName: "Kai" }, "Guest · Kai"],
    [{ sessionKind: "guest" }, "Guest · Profile"],
    [{ sessionKind: "account", email: "a@b.c", displayName: "A", profileName: "Kai" }, "a@b.c · Kai"],
    [{ sessionKind: "account", displayName: "A" }, "A"],
  ])("status line for %j", (session, expected) => {
    expect(hubStatusLine(session as never)).toBe(expected);
  });

  it("reports an empty cache folder as zero files", () => {
    expect(clearedText(0)).toBe("Cleared 0 cached file(s). Fresh data loads on next browse.");
  });

  const info: AppInfo = {
    name: "Brivanta",
    version: "1.2.3",
    build: 45,
    platform: "windows",
    mpvAvailable: false,
    mpvSource: "missing",
    mpvPathHint: null,
    inAppSurface: true,
    playerHost: "embedded",
    engine: "",
  };

  it.each([
    [info, "MPV: missing — run scripts/setup-mpv.ps1"],
    [{ ...info, platform: "linux" }, "MPV: missing — player runtime is not in this install"],
    [{ ...info, platform: "web" }, "MPV: not used yet"],
    [{ ...info, mpvAvailable: true, mpvSource: "system", mpvPathHint: "/usr/bin/mpv" }, "MPV: available (system · /usr/bin/mpv)"],
  ] as const)("player line %#", (given, expected) => {
    expect(aboutLines(given as AppInfo)[5]).toBe(expected);
  });

  it("fills unknown values with an ellipsis and the engine with its default", () => {
    expect(aboutLines(null)[0]).toBe("Version: … (build …)");
    expect(aboutLines(info).slice(0, 5)).toEqual([
      "Version: 1.2.3 (build 45)",
      "Platform: windows",
      "Engine: mpv",
      "Player host: embedded",
      "In-app surface: yes",
    ]);
  });
});

describe("catalogue list", () => {
  const row = (id: string, title = id.toUpperCase(), items: unknown[] = [1]) => ({ id, title, items });
  const rows = [row("system:continue_watching"), row("a"), row("b", ""), row("empty", "E", []), row("tmdb:top_10_movies"), row("c")];

  it("lists catalogue rows only, ordered by the layout first and each once", () => {
    const lines = catalogLinesOf(rows, { order: ["c", "gone", "c", "a"], hidden: ["a", "gone"] });
    expect(lines).toEqual([
      { id: "c", title: "C", visible: true },
      { id: "a", title: "A", visible: false },
      { id: "b", title: "b", visible: true },
    ]);
    expect(layoutOfLines(lines)).toEqual({ order: ["c", "a", "b"], hidden: ["a"] });
  });

  it("keeps Home order without a layout", () => {
    expect(catalogLinesOf(rows, { order: [], hidden: [] }).map((l) => l.id)).toEqual(["a", "b", "c"]);
  });
});
