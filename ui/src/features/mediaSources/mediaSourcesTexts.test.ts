import { describe, expect, it } from "vitest";
import type { AddonRow, ManifestPreview } from "./mediaSources";
import {
  addonRowKeys,
  addonRowLine,
  installedPlace,
  isOkLine,
  previewLine,
  repairLine,
  resolverRowLine,
  resolverSavedLine,
  splitAddons,
  validationLine,
} from "./mediaSourcesTexts";

function addon(over: Partial<AddonRow>): AddonRow {
  return { id: 1, name: "A", urlHint: null, isActive: true, kind: "stream", source: "sync", manageable: true, resources: [], ...over };
}

describe("resolver lines", () => {
  it.each([
    [{ ok: true, provider: "torbox", username: "ann", detail: "premium", error: null }, "OK — ann · premium"],
    [{ ok: true, provider: "torbox", username: null, detail: null, error: null }, "OK"],
    [{ ok: false, provider: "torbox", username: null, detail: null, error: "Bad token" }, "Bad token"],
    [{ ok: false, provider: "torbox", username: null, detail: null, error: null }, "Validate failed"],
  ])("validation %#", (answer, expected) => {
    expect(validationLine(answer)).toBe(expected);
    expect(isOkLine(expected)).toBe(answer.ok);
  });

  it("names new and edited saves", () => {
    expect(resolverSavedLine("torbox", true, true, false)).toBe("Saved torbox (active=true, add_to_cloud=false)");
    expect(resolverSavedLine("torbox", false, true, false)).toBe("Updated torbox");
  });

  it.each([
    [{ id: 1, name: "a", isActive: true, addToCloud: true, keyHint: "ab…yz" }, "Used for Play resolve · add_to_cloud on · key ab…yz"],
    [{ id: 1, name: "a", isActive: false, addToCloud: false }, "Skipped when resolving magnets · add_to_cloud off · no key"],
  ])("row line %#", (row, expected) => {
    expect(resolverRowLine(row)).toBe(expected);
  });
});

describe("add-on lines", () => {
  const preview: ManifestPreview = {
    ok: true,
    error: null,
    name: "Streams",
    version: "2.0",
    description: "x".repeat(200),
    resources: ["stream", "subtitles"],
    urlHint: null,
    packagesCount: 0,
    hasCatalog: false,
    installPath: "sync",
  };

  it("describes a preview, cutting the description at 120 characters", () => {
    expect(previewLine(preview)).toBe(`Streams v2.0 · path=sync · stream, subtitles — ${"x".repeat(120)}`);
    expect(previewLine({ ...preview, version: null, description: null, resources: [], packagesCount: 3 })).toBe(
      "Streams · path=sync · 3 package(s) · resources?",
    );
  });

  it.each([
    [{ source: "sync", kind: "stream" }, "sync packages"],
    [{ source: "account", kind: "catalog" }, "catalog (account)"],
    [{ source: "account", kind: "meta" }, "account"],
  ] as const)("installed place %#", (row, expected) => {
    expect(installedPlace(row)).toBe(expected);
  });

  it("drops Orion and splits by source in the order received", () => {
    const rows = [addon({ id: 1 }), addon({ id: 2, kind: "orion", source: "account" }), addon({ id: 3, source: "account" }), addon({ id: 4 })];
    const { sync, account } = splitAddons(rows);
    expect(sync.map((r) => r.id)).toEqual([1, 4]);
    expect(account.map((r) => r.id)).toEqual([3]);
  });

  it("writes row and repair lines", () => {
    expect(addonRowLine(addon({ isActive: false, urlHint: "host" }))).toBe("stream · sync · inactive · host");
    expect(repairLine({ promotedPackages: 1, deletedAccountRows: 0, syncTotal: 4, skipped: false, detail: "moved 1" })).toBe(
      "Repair sync: moved 1 (sync total 4)",
    );
    expect(repairLine({ promotedPackages: 0, deletedAccountRows: 0, syncTotal: 4, skipped: true, detail: "nothing to do" })).toBe("nothing to do");
  });
});

describe("add-on row keys", () => {
  const stream = addon({ id: 0, packageUrl: "https://a.example/manifest.json", kind: "stream" });
  const subtitles = addon({ id: 0, packageUrl: "https://a.example/manifest.json", kind: "subtitles" });
  const other = addon({ id: 0, packageUrl: "https://b.example/manifest.json", kind: "stream", isActive: false });
  const catalog = addon({ id: 7, source: "account", kind: "catalog" });

  it("tell apart synchronised packages that share the id 0, by package URL and kind", () => {
    const keys = addonRowKeys([stream, subtitles, other, catalog]);
    expect(new Set(keys).size).toBe(4);
  });

  it("follow the package, not its place, when a reload drops or reorders rows", () => {
    const [keyStream, , keyOther] = addonRowKeys([stream, subtitles, other]);
    expect(addonRowKeys([other, stream])).toEqual([keyOther, keyStream]);
  });

  it("use the id of a row without a package URL, and number repeats of one package", () => {
    expect(addonRowKeys([catalog, addon({ id: 8, source: "account", kind: "catalog" })])).toHaveLength(2);
    const [first, second] = addonRowKeys([stream, { ...stream }]);
    expect(first).not.toBe(second);
    expect(addonRowKeys([stream])).toEqual([first]);
  });
});
