// Keeps the page dark: the attribute is set at once, and a stored interface preference
// that says otherwise is written back as dark.

import { useEffect } from "react";
import { prefsGet, prefsSet } from "../shell";
import { DEVICE_DEFAULTS, mergeRecord, prefsKeys, type DeviceUiRecord } from "../prefs";

function setDark(): void {
  document.documentElement.dataset.appearance = "dark";
}

/** Resolves false when the stored preference could not be read (the page stays dark). */
export async function enforceDarkAppearance(): Promise<boolean> {
  setDark();
  const key = prefsKeys.device("ui");
  let stored: Partial<DeviceUiRecord> | null;
  try {
    stored = await prefsGet<Partial<DeviceUiRecord>>(key);
  } catch {
    return false;
  }
  setDark();
  if (stored && stored.appearance !== "dark") {
    const record = mergeRecord(DEVICE_DEFAULTS.ui, stored);
    await prefsSet(key, { ...record, appearance: "dark", language: stored.language || "en" }).catch(() => {});
  }
  return true;
}

export function AppearanceEnforcer() {
  useEffect(() => {
    void enforceDarkAppearance();
  }, []);
  return null;
}
