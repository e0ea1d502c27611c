import { describe, expect, it } from "vitest";
import { brandIconFor, qualityIconFor } from "./brand";
import { canGoBack, menuEntries, menuPosition } from "./contextMenu";
import { isDeveloperKey } from "./keyBlocker";

describe("brandIconFor", () => {
  it.each([
    ["Real-Debrid", "/icon/realdebrid.png"],
    ["RD", "/icon/realdebrid.png"],
    ["Netflix Kids", "/icon/netflix.png"],
    ["hbomaxplus", null],
    ["HBO Max", "/icon/hbo.png"],
    ["Amazon Prime Video", "/icon/prime.png"],
    ["Torrentio via AD", "/icon/alldebrid.png"],
    ["premiumizer.me", "/icon/premiumize.png"],
    ["Google", "/icon/google_icon.png"],
    ["Russian Films", "/icon/russia.png"],
    ["", null],
    ["—", null],
    [null, null],
  ])("%j → %j", (name, icon) => {
    expect(brandIconFor(name)).toBe(icon);
  });
});

describe("qualityIconFor", () => {
  it.each([
    ["WEB-DL SD", "/icon/sd480.png"],
    ["HDR", null],
    ["—", null],
    ["", null],
    ["http", null],
    ["Debrid", null],
    ["2160p HDR", "/icon/hd4k.png"],
    ["UHD", "/icon/hd4k.png"],
    ["1080p", "/icon/hd1080.png"],
    ["720p", "/icon/hd720.png"],
    ["480p", "/icon/sd480.png"],
    ["sdr", null],
    ["adaptive", null],
  ])("%j → %j", (quality, icon) => {
    expect(qualityIconFor(quality)).toBe(icon);
  });
});

describe("developer keys", () => {
  const key = (k: string, mods: string) => ({
    key: k,
    ctrlKey: mods.includes("c"),
    metaKey: mods.includes("m"),
    shiftKey: mods.includes("s"),
    altKey: mods.includes("a"),
  });
  it.each([
    ["F12", "", true],
    ["I", "cs", true],
    ["j", "cs", true],
    ["C", "ms", true],
    ["u", "c", true],
    ["u", "ca", false],
    ["u", "ma", true],
    ["i", "ma", true],
    ["i", "c", false],
    ["c", "c", false],
    ["F5", "", false],
    ["a", "", false],
  ])("%s with %j blocked: %j", (k, mods, blocked) => {
    expect(isDeveloperKey(key(k, mods))).toBe(blocked);
  });
});

describe("context menu", () => {
  it.each([
    [{ idx: 0 }, 5, false],
    [{ idx: 2 }, 1, true],
    [null, 1, false],
    [null, 2, true],
    [{ idx: "3" }, 1, false],
  ])("state %j with length %j can go back: %j", (state, length, back) => {
    expect(canGoBack(state, length)).toBe(back);
  });

  it("offers only Refresh with no selection on the first page, and stays 8 px inside", () => {
    expect(menuEntries(false, "  ")).toEqual(["refresh"]);
    expect(menuEntries(true, "word")).toEqual(["back", "copy", "refresh"]);
    expect(menuPosition(1279, 799, 1280, 800, 1)).toEqual({ left: 1280 - 168 - 8, top: 800 - 48 - 8 });
    expect(menuPosition(0, 0, 1280, 800, 3)).toEqual({ left: 8, top: 8 });
    expect(menuPosition(300, 200, 1280, 800, 3)).toEqual({ left: 300, top: 200 });
  });
});
