// @vitest-environment happy-dom
// The update dialog across overlapping checks and an install under way.
import { act, createElement } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { UpdateCheckResult } from "./update";
import { UpdatePrompt } from "./UpdatePrompt";
import { requestUpdateCheck } from "./updateCheck";

const stores = useNativeStores();

function answer(build: number | null): UpdateCheckResult {
  return {
    currentVersion: "1.0.0",
    currentBuild: 120,
    updateAvailable: build !== null,
    required: false,
    error: null,
    manifest:
      build === null
        ? null
        : { version: "1.1.0", build, severity: "optional", minBuild: null, url: "u", signature: "s", notes: null, target: "t" },
  };
}

let drawn: Drawn | null = null;

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

const INSTALLING = "Downloading and installing… The app will restart.";

/** The prompt with the start-up check stalled, then About's check answering build 131. */
async function promptFromSecondCheck(): Promise<Deferred<UpdateCheckResult>> {
  const startup = deferred<UpdateCheckResult>();
  const checks = [startup.promise, Promise.resolve(answer(131))];
  stores().native.on("update_check", () => checks.shift());
  stores().native.on("update_install", () => new Promise(() => {}));
  drawn = await draw(createElement(UpdatePrompt));
  await act(async () => requestUpdateCheck());
  await settle();
  return startup;
}

function buttons(): string[] {
  return [...document.querySelectorAll(".update-dialog button")].map((b) => b.textContent ?? "");
}

async function press(name: string): Promise<void> {
  const button = [...document.querySelectorAll<HTMLButtonElement>(".update-dialog button")].find((b) => b.textContent === name);
  await act(async () => button!.click());
}

describe("the update prompt", () => {
  it.each([
    { late: "no update", settle: (d: Deferred<UpdateCheckResult>) => d.resolve(answer(null)) },
    { late: "a failure", settle: (d: Deferred<UpdateCheckResult>) => d.reject("offline") },
  ])("an older check answering $late keeps the newer check's offer", async ({ settle: answerLate }) => {
    const startup = await promptFromSecondCheck();
    expect(buttons()).toEqual(["Update now", "Later"]);
    answerLate(startup);
    await settle();
    expect(buttons()).toEqual(["Update now", "Later"]);
  });

  it.each([
    { late: "no update", outcome: answer(null) },
    { late: "an update", outcome: answer(131) },
  ])("an older check answering $late during an install leaves the installing text and sends no second install", async ({ outcome }) => {
    const startup = await promptFromSecondCheck();
    await press("Update now");
    startup.resolve(outcome);
    await settle();
    await act(async () => requestUpdateCheck());
    await settle();
    expect(document.querySelector(".update-dialog")?.textContent).toContain(INSTALLING);
    expect(buttons()).toEqual([]);
    expect(stores().native.callsOf("update_install")).toHaveLength(1);
    expect(stores().native.callsOf("update_check")).toHaveLength(2);
  });

  it("stays open on Escape and a backdrop press while installing", async () => {
    await promptFromSecondCheck();
    await press("Update now");
    await act(async () => {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      document.querySelector(".modal-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(document.querySelector(".update-dialog")?.textContent).toContain(INSTALLING);
  });

  it("a failed install shows its text and offers Update now and Close again", async () => {
    stores().native.on("update_check", () => answer(131));
    stores().native.on("update_install", () => {
      throw "Signature check failed";
    });
    drawn = await draw(createElement(UpdatePrompt));
    await settle();
    await press("Update now");
    await settle();
    expect(document.querySelector(".update-dialog [role=alert]")?.textContent).toBe("Signature check failed");
    expect(buttons()).toEqual(["Update now", "Later", "Close"]);
  });
});
