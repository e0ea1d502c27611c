import { describe, expect, it } from "vitest";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { UpdateCheckResult } from "./update";
import { LATEST_TEXT, postponeBuild, runUpdateCheck } from "./updateCheck";

const stores = useNativeStores();

function answer(build: number | null, required = false, error: string | null = null): UpdateCheckResult {
  return {
    currentVersion: "1.0.0",
    currentBuild: 120,
    updateAvailable: build !== null,
    required,
    error,
    manifest:
      build === null
        ? null
        : { version: "1.1.0", build, severity: required ? "required" : "optional", minBuild: null, url: "u", signature: "s", notes: null, target: "t" },
  };
}

describe("update check", () => {
  it.each([
    ["postponed build is not offered again, even manually", 130, 130, false, true, "idle"],
    ["a newer build than the postponed one is offered", 131, 130, false, false, "prompt"],
    ["a required update ignores the postponed build", 130, 130, true, false, "prompt"],
    ["nothing postponed offers the build", 130, null, false, false, "prompt"],
  ] as const)("%s", async (_name, build, skipped, required, manual, expected) => {
    stores().native.on("update_check", () => answer(build, required));
    if (skipped !== null) await postponeBuild(skipped);
    expect((await runUpdateCheck(manual)).state).toBe(expected);
  });

  it.each([
    [true, { state: "error", error: LATEST_TEXT }],
    [false, { state: "idle", error: null }],
  ] as const)("no newer build, manual %s", async (manual, expected) => {
    stores().native.on("update_check", () => answer(null));
    expect(await runUpdateCheck(manual)).toMatchObject(expected);
  });

  it.each([
    [true, { state: "error", error: "offline" }],
    [false, { state: "idle", error: null }],
  ] as const)("a failed check, manual %s", async (manual, expected) => {
    stores().native.on("update_check", () => {
      throw "offline";
    });
    expect(await runUpdateCheck(manual)).toMatchObject(expected);
  });

  it("an automatic check passes over the answer's error and still offers the build", async () => {
    stores().native.on("update_check", () => answer(131, false, "mirror slow"));
    expect(await runUpdateCheck(false)).toMatchObject({ state: "prompt", error: null });
    expect(await runUpdateCheck(true)).toMatchObject({ state: "error", error: "mirror slow" });
  });

  it("an unreadable postponed build counts as none", async () => {
    stores().native.on("cache_read", () => "not json");
    stores().native.on("update_check", () => answer(130));
    expect((await runUpdateCheck(false)).state).toBe("prompt");
  });
});
