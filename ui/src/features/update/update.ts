// Wrappers of the self-update commands.

import { invokeCommand } from "../../shared/bridge";

export interface UpdatePackage {
  version: string;
  build: number;
  severity: string;
  minBuild: number | null;
  url: string;
  signature: string;
  notes: string | null;
  target: string;
}

export interface UpdateCheckResult {
  currentVersion: string;
  currentBuild: number;
  updateAvailable: boolean;
  required: boolean;
  manifest: UpdatePackage | null;
  error: string | null;
}

export function checkForUpdate(): Promise<UpdateCheckResult> {
  return invokeCommand<UpdateCheckResult>("update_check", {});
}

/** On success native starts the installer and ends the program, so this never resolves then. */
export function installUpdate(manifest: UpdatePackage): Promise<void> {
  return invokeCommand("update_install", { manifest });
}
