// The update check as the prompt runs it: automatic once at start, manual whenever the
// About screen asks. It decides what the prompt shows next; the prompt only draws it.

import { errorText } from "../../shared/bridge";
import { cacheRead, cacheWrite } from "../../shared/shell";
import { checkForUpdate, type UpdateCheckResult } from "./update";

export const CHECK_UPDATE_EVENT = "brivanta:check-update";
export const SKIP_BUILD_KEY = "update.skipBuild";
export const LATEST_TEXT = "You’re on the latest version.";

export type PromptState = "idle" | "checking" | "prompt" | "installing" | "error";

export interface CheckOutcome {
  state: Exclude<PromptState, "checking" | "installing">;
  result: UpdateCheckResult | null;
  error: string | null;
}

/** Asks the prompt for a manual check. */
export function requestUpdateCheck(): void {
  window.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
}

/** The postponed build; a missing or unreadable value is none. */
export async function readSkippedBuild(): Promise<number | null> {
  try {
    const value = await cacheRead<unknown>(SKIP_BUILD_KEY);
    return typeof value === "number" && Number.isFinite(value) ? value : null;
  } catch {
    return null;
  }
}

export function postponeBuild(build: number): Promise<void> {
  return cacheWrite(SKIP_BUILD_KEY, build);
}

/** One check; a manual check shows errors and "latest", an automatic one stays quiet. */
export async function runUpdateCheck(manual: boolean): Promise<CheckOutcome> {
  let result: UpdateCheckResult;
  try {
    result = await checkForUpdate();
  } catch (e) {
    return manual ? { state: "error", result: null, error: errorText(e) } : { state: "idle", result: null, error: null };
  }
  if (result.error && manual) return { state: "error", result, error: result.error };
  if (!result.updateAvailable || !result.manifest) {
    return manual ? { state: "error", result, error: LATEST_TEXT } : { state: "idle", result, error: null };
  }
  if (!result.required) {
    const skipped = await readSkippedBuild();
    if (skipped !== null && skipped >= result.manifest.build) return { state: "idle", result, error: null };
  }
  return { state: "prompt", result, error: null };
}
