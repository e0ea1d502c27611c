// The live TV screen's device settings: the live sort (category and channel order, last
// channel), the recent categories, and the sidebar's width and folded flag in local storage.
// Reads that fail give the defaults.

import { errorText } from "../../shared/bridge";
import { DEVICE_DEFAULTS, prefsKeys, readDeviceRecord, writeDeviceRecord, type LiveSortRecord } from "../../shared/prefs";
import { prefsGet, prefsSet } from "../../shared/shell";
import { localKeys } from "../../shared/storageKeys";
import type { Lease } from "../../shared/subject";
import type { SortOrder } from "./liveRules";

export const quiet = (p: Promise<unknown>) => p.catch((e) => console.warn("[Brivanta]", "live command failed", errorText(e)));

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export async function readLiveSort(): Promise<LiveSortRecord> {
  try {
    return await readDeviceRecord("liveSort");
  } catch {
    return { ...DEVICE_DEFAULTS.liveSort };
  }
}

/** Remembers the channel that was tuned last; written only while `lease` (the tune's) is live. */
export function storeLastChannel(channelId: string, lease: Lease): void {
  void lease.guard(readLiveSort()).then((sort) => quiet(writeDeviceRecord("liveSort", { ...sort, lastChannelId: channelId })));
}

export function orderOf(value: unknown): SortOrder {
  return value === "az" ? "az" : "source";
}

export async function readRecent(): Promise<string[]> {
  try {
    const stored = await prefsGet<{ categories?: unknown }>(prefsKeys.device("liveRecent"));
    const list = Array.isArray(stored?.categories) ? stored.categories : [];
    return list.filter((n): n is string => typeof n === "string").slice(0, 3);
  } catch {
    return [];
  }
}

export function writeRecent(categories: string[]): void {
  void quiet(prefsSet(prefsKeys.device("liveRecent"), { v: 1, categories }));
}

export const sidebarStore = {
  width: (): string | null => storage()?.getItem(localKeys.liveSidebarWidth) ?? null,
  setWidth: (width: number) => storage()?.setItem(localKeys.liveSidebarWidth, String(width)),
  collapsed: (): boolean => storage()?.getItem(localKeys.liveSidebarCollapsed) === "1",
  setCollapsed: (value: boolean) => storage()?.setItem(localKeys.liveSidebarCollapsed, value ? "1" : "0"),
};
