// Wrappers of the shell's own commands: application information, the page's cache files
// and the preference records. Each sends the command table's keys and answers unchanged,
// apart from the shaping noted on each function.

import { fetchAppInfo, invokeCommand } from "./bridge";

export { fetchAppInfo, ping, pingBridge, benchmarkPing } from "./bridge";

export interface AppInfo {
  name: string;
  version: string;
  build: number;
  platform: string;
  mpvAvailable: boolean;
  mpvSource: "bundled" | "system" | "missing";
  mpvPathHint: string | null;
  inAppSurface: boolean;
  playerHost: string;
  engine: string;
}

export interface CacheClearAnswer {
  removed: number;
  scope: string;
}

export function getAppInfo(): Promise<AppInfo> {
  return fetchAppInfo<AppInfo>();
}

/** The stored record of `key`, or null when nothing is stored. */
export async function prefsGet<T = Record<string, unknown>>(key: string): Promise<T | null> {
  const value = await invokeCommand<T | null | undefined>("prefs_get", { key });
  return value ?? null;
}

export function prefsSet(key: string, value: unknown): Promise<void> {
  return invokeCommand<void>("prefs_set", { key, value });
}

/** Writes `value` as JSON text under `key`. */
export function cacheWrite(key: string, value: unknown): Promise<void> {
  return invokeCommand<void>("cache_write", { key, value: JSON.stringify(value ?? null) });
}

/** The value stored under `key`; a missing, empty or damaged entry reads as null. */
export async function cacheRead<T = unknown>(key: string): Promise<T | null> {
  const text = await invokeCommand<string | null | undefined>("cache_read", { key });
  if (text === null || text === undefined || text === "") return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export function clearOfflineCache(): Promise<CacheClearAnswer> {
  return invokeCommand<CacheClearAnswer>("cache_clear", { scope: "offline", profileId: null });
}

export function clearProfileCache(profileId?: string | null): Promise<CacheClearAnswer> {
  return invokeCommand<CacheClearAnswer>("cache_clear", { scope: "profile", profileId: profileId ?? null });
}

export function getCacheDir(): Promise<string> {
  return invokeCommand<string>("get_cache_dir", {});
}
