import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../testing/fakeBridge";
import { enforceDarkAppearance } from "./AppearanceEnforcer";

let native: FakeBridge;
let root: { dataset: Record<string, string> };

beforeEach(() => {
  native = new FakeBridge();
  root = { dataset: { appearance: "light" } };
  vi.stubGlobal("__BRIVANTA__", native);
  vi.stubGlobal("document", { documentElement: root });
});

afterEach(() => vi.unstubAllGlobals());

describe("appearance", () => {
  it.each([
    ["a light record is written back dark, keeping its language", { v: 1, appearance: "light", language: "de" }, { v: 1, appearance: "dark", language: "de" }],
    ["a record without language gets en", { appearance: "light" }, { v: 1, appearance: "dark", language: "en" }],
    ["a dark record is left alone", { v: 1, appearance: "dark", language: "de" }, null],
    ["no record writes nothing", null, null],
  ])("%s", async (_, stored, written) => {
    native.on("prefs_get", () => stored);
    native.on("prefs_set", () => null);
    await enforceDarkAppearance();
    expect(root.dataset.appearance).toBe("dark");
    const sets = native.callsOf("prefs_set").map((c) => c.args);
    expect(sets).toEqual(written ? [{ key: "settings.device.ui.v1", value: written }] : []);
  });

  it("stays dark when the read fails", async () => {
    native.on("prefs_get", () => {
      throw "Unknown preference key";
    });
    await enforceDarkAppearance();
    expect(root.dataset.appearance).toBe("dark");
    expect(native.callsOf("prefs_set")).toEqual([]);
  });
});
