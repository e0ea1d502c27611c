// The page's preference records: how their keys are built, their page-side defaults, and
// how a stored record is read (defaults overlaid with what is stored) and written (the
// whole record; the native store normalises it and may refuse it with a text).

import { prefsGet, prefsSet } from "./shell";
import { keyId } from "./storageKeys";

export type ProfileRecordName = "catalog" | "content" | "live";
export type ProfileDeviceRecordName = "playback" | "subtitle";
export type DeviceRecordName = "av" | "ui" | "browseSort" | "liveSort" | "liveRecent";

export const prefsKeys = {
  profile: (profileId: string, name: ProfileRecordName) => `settings.profile.${keyId(profileId)}.${name}.v1`,
  profilePlaylistLive: (profileId: string, playlistOrigin: string) =>
    `settings.profile.${keyId(profileId)}.playlistLive.${keyId(playlistOrigin)}.v1`,
  profileDevice: (profileId: string, name: ProfileDeviceRecordName) =>
    `settings.profileDevice.${keyId(profileId)}.${name}.v1`,
  device: (name: DeviceRecordName) => `settings.device.${name}.v1`,
  devicePlaylistVod: "settings.device.playlistVod.v1",
} as const;

export interface DeviceAvRecord {
  v: 1;
  hwdec: string;
  demoteHdr: boolean;
  preferredAudioLang: string | null;
  downmixStereo: boolean;
  amplificationDb: number;
  matchFrameRate: boolean;
  /** The sound delay per audio route, the 20 latest. */
  audioDelays?: { route: string; seconds: number }[];
  [member: string]: unknown;
}

export interface DeviceUiRecord {
  v: 1;
  language: string;
  appearance: string;
  [member: string]: unknown;
}

export interface BrowseSortRecord {
  v: 1;
  sortBy: string;
  [member: string]: unknown;
}

export interface LiveSortRecord {
  v: 1;
  categories: string;
  channels: string;
  lastChannelId?: string;
  [member: string]: unknown;
}

export interface PlaybackRecord {
  v: 1;
  autoPlay: boolean;
  selectionMode: string;
  filters: unknown[];
  removeUnmatched: boolean;
  gateOrder: string[];
  preferredQuality?: string;
  maxFileSizeMb?: number;
  [member: string]: unknown;
}

export interface SubtitleRecord {
  v: 1;
  preferredLang: string | null;
  secondaryLang: string | null;
  alwaysOff: boolean;
  loadOnlyPreferred: boolean;
  style: Record<string, unknown>;
  [member: string]: unknown;
}

export interface ContentRecord {
  v: 1;
  hideAdult: boolean;
  blockedMovieGenreIds: number[];
  blockedTvGenreIds: number[];
  [member: string]: unknown;
}

export interface LiveRecord {
  v: 1;
  favoriteCategories: string[];
  hiddenCategories: string[];
  favoriteChannelIds: string[];
  hiddenChannelIds: string[];
  [member: string]: unknown;
}

export interface CatalogLayout {
  order: string[];
  hidden: string[];
}

export const DEVICE_DEFAULTS = {
  av: {
    v: 1,
    hwdec: "auto",
    demoteHdr: false,
    preferredAudioLang: null,
    downmixStereo: false,
    amplificationDb: 0,
    matchFrameRate: false,
  } as DeviceAvRecord,
  ui: { v: 1, language: "en", appearance: "dark" } as DeviceUiRecord,
  browseSort: { v: 1, sortBy: "popularity.desc" } as BrowseSortRecord,
  liveSort: { v: 1, categories: "source", channels: "source" } as LiveSortRecord,
};

export const PROFILE_DEVICE_DEFAULTS = {
  playback: {
    v: 1,
    autoPlay: true,
    selectionMode: "best",
    filters: [],
    removeUnmatched: false,
    gateOrder: ["playlist", "addon"],
  } as PlaybackRecord,
  subtitle: {
    v: 1,
    preferredLang: null,
    secondaryLang: null,
    alwaysOff: false,
    loadOnlyPreferred: false,
    style: {},
  } as SubtitleRecord,
};

export const PROFILE_DEFAULTS = {
  content: { v: 1, hideAdult: true, blockedMovieGenreIds: [], blockedTvGenreIds: [] } as ContentRecord,
  live: {
    v: 1,
    favoriteCategories: [],
    hiddenCategories: [],
    favoriteChannelIds: [],
    hiddenChannelIds: [],
  } as LiveRecord,
};

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A deep copy of a record of plain JSON values. */
function copy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/**
 * A record as the page works with it: a copy of the defaults with the stored members laid
 * over them (stored members win). `deepMembers` name members merged one level deeper:
 * the stored object's members over the default object.
 */
export function mergeRecord<T extends object>(defaults: T, stored: unknown, deepMembers: readonly string[] = []): T {
  const merged = copy(defaults) as Record<string, unknown>;
  if (!isObject(stored)) return merged as T;
  for (const [k, v] of Object.entries(stored)) merged[k] = copy(v);
  for (const k of deepMembers) {
    const base = isObject((defaults as Record<string, unknown>)[k]) ? (defaults as Record<string, unknown>)[k] : {};
    const over = isObject(stored[k]) ? stored[k] : {};
    merged[k] = { ...copy(base as object), ...copy(over as object) };
  }
  return merged as T;
}

/** The subtitle record's style is merged one level deeper. */
const DEEP: Partial<Record<string, readonly string[]>> = { subtitle: ["style"] };

async function readMerged<T extends object>(key: string, defaults: T, deep: readonly string[] = []): Promise<T> {
  return mergeRecord(defaults, await prefsGet(key), deep);
}

/** A profile id without surrounding spaces, or null for none. */
export function cleanProfileId(profileId: string | null | undefined): string | null {
  const id = (profileId ?? "").trim();
  return id ? id : null;
}

// ---- device records ------------------------------------------------------------------------

export function readDeviceRecord<N extends keyof typeof DEVICE_DEFAULTS>(name: N): Promise<(typeof DEVICE_DEFAULTS)[N]> {
  return readMerged(prefsKeys.device(name), DEVICE_DEFAULTS[name]);
}

export function writeDeviceRecord<N extends keyof typeof DEVICE_DEFAULTS>(
  name: N,
  record: (typeof DEVICE_DEFAULTS)[N],
): Promise<void> {
  return prefsSet(prefsKeys.device(name), record);
}

// ---- profile-on-device and profile records -------------------------------------------------

export async function readProfileDeviceRecord<N extends keyof typeof PROFILE_DEVICE_DEFAULTS>(
  profileId: string | null | undefined,
  name: N,
): Promise<(typeof PROFILE_DEVICE_DEFAULTS)[N]> {
  const defaults = PROFILE_DEVICE_DEFAULTS[name];
  const deep = DEEP[name] ?? [];
  const id = cleanProfileId(profileId);
  if (!id) return mergeRecord(defaults, null, deep);
  return readMerged(prefsKeys.profileDevice(id, name), defaults, deep);
}

/** Without a profile id nothing is written. */
export async function writeProfileDeviceRecord<N extends keyof typeof PROFILE_DEVICE_DEFAULTS>(
  profileId: string | null | undefined,
  name: N,
  record: (typeof PROFILE_DEVICE_DEFAULTS)[N],
): Promise<void> {
  const id = cleanProfileId(profileId);
  if (!id) return;
  await prefsSet(prefsKeys.profileDevice(id, name), record);
}

export async function readProfileRecord<N extends keyof typeof PROFILE_DEFAULTS>(
  profileId: string | null | undefined,
  name: N,
): Promise<(typeof PROFILE_DEFAULTS)[N]> {
  const defaults = PROFILE_DEFAULTS[name];
  const id = cleanProfileId(profileId);
  if (!id) return mergeRecord(defaults, null);
  return readMerged(prefsKeys.profile(id, name), defaults);
}

export async function writeProfileRecord<N extends keyof typeof PROFILE_DEFAULTS>(
  profileId: string | null | undefined,
  name: N,
  record: (typeof PROFILE_DEFAULTS)[N],
): Promise<void> {
  const id = cleanProfileId(profileId);
  if (!id) return;
  await prefsSet(prefsKeys.profile(id, name), record);
  for (const listener of [...recordListeners]) listener(name);
}

const recordListeners = new Set<(name: ProfileRecordName) => void>();

/**
 * Calls `listener` with a profile record's name each time one is written, so what was read
 * under the record's older values (the on-demand categories under the content filter) is
 * read again. Answers the unsubscribe.
 */
export function onProfileRecordWritten(listener: (name: ProfileRecordName) => void): () => void {
  recordListeners.add(listener);
  return () => recordListeners.delete(listener);
}

// ---- catalogue layout ----------------------------------------------------------------------

/**
 * A stored layout as the page uses it: each list on its own, text entries only; a list that is
 * missing or not a list is empty (a layout holding only an order keeps it).
 */
export function catalogLayoutOf(stored: unknown): CatalogLayout {
  const texts = (list: unknown) => (Array.isArray(list) ? list.filter((x): x is string => typeof x === "string") : []);
  if (!isObject(stored)) return { order: [], hidden: [] };
  return { order: texts(stored.order), hidden: texts(stored.hidden) };
}

export async function readCatalogLayout(profileId: string | null | undefined): Promise<CatalogLayout> {
  const id = cleanProfileId(profileId);
  if (!id) return { order: [], hidden: [] };
  return catalogLayoutOf(await prefsGet(prefsKeys.profile(id, "catalog")));
}

export async function writeCatalogLayout(profileId: string | null | undefined, layout: CatalogLayout): Promise<void> {
  const id = cleanProfileId(profileId);
  if (!id) return;
  await prefsSet(prefsKeys.profile(id, "catalog"), { order: [...layout.order], hidden: [...layout.hidden] });
}
