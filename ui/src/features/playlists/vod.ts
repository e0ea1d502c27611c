// On-demand browsing of a media-source playlist's saved catalogue: the command calls that
// stand in a fixed empty answer when they fail, the per-device favourites (pinned
// categories and favourite titles per playlist), the category cache of the profile in use, the
// default category choice, page and poster bookkeeping, and the home screen's pinned rows.

import { prefsGet, prefsSet } from "../../shared/shell";
import { onProfileRecordWritten, prefsKeys } from "../../shared/prefs";
import { onProfileChange, profileLease } from "../../shared/session";
import type { Lease } from "../../shared/subject";
import {
  playlistsList,
  playlistsVodAvailable,
  playlistsVodBrowse,
  playlistsVodCategories,
  playlistsVodPage,
  playlistsVodPosters,
  type VodCategory,
  type VodItem,
  type VodKind,
} from "./playlists";

export type { VodCategory, VodItem, VodKind };
export type VodOrder = "source" | "az";

/** The discover screen's media type "tv" is the catalogue's "series". */
export function vodKindOf(mediaType: string): VodKind {
  return mediaType === "tv" || mediaType === "series" ? "series" : "movie";
}

// ---- commands with their fallbacks ---------------------------------------------------------

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function list<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/**
 * Whether the kind has a saved on-demand catalogue, and whose. Another playlist than the one
 * the kept categories came from (a newer import became the catalogue) drops them, so its own
 * categories are asked for and pins are kept under it.
 */
export async function vodAvailable(kind: VodKind): Promise<{ available: boolean; hidden: boolean; playlistUrl: string }> {
  try {
    const profile = profileLease();
    const a = await playlistsVodAvailable(kind);
    const answer = { available: a?.available === true, hidden: a?.hidden === true, playlistUrl: text(a?.playlistUrl) };
    const cached = categoryCache.get(kind);
    if (profile.live && cached && answer.available && cached.playlistUrl !== answer.playlistUrl) categoryCache.delete(kind);
    return answer;
  } catch {
    return { available: false, hidden: false, playlistUrl: "" };
  }
}

export interface VodCategoriesAnswer {
  hidden: boolean;
  playlistUrl: string;
  categories: VodCategory[];
}

/** The categories as answered, or null when the command failed. */
async function askCategories(kind: VodKind): Promise<VodCategoriesAnswer | null> {
  try {
    const a = await playlistsVodCategories(kind);
    return { hidden: a?.hidden === true, playlistUrl: text(a?.playlistUrl), categories: list(a?.categories) };
  } catch {
    return null;
  }
}

export async function vodCategories(kind: VodKind): Promise<VodCategoriesAnswer> {
  return (await askCategories(kind)) ?? { hidden: false, playlistUrl: "", categories: [] };
}

export async function vodPage(kind: VodKind, category: string, offset: number, order: VodOrder): Promise<{ items: VodItem[]; hasMore: boolean }> {
  try {
    const a = await playlistsVodPage(kind, category, offset, order);
    return { items: list(a?.items), hasMore: a?.hasMore === true };
  } catch {
    return { items: [], hasMore: false };
  }
}

export async function vodPosters(kind: VodKind, ids: string[]): Promise<{ tmdb: string; poster: string }[]> {
  try {
    return list(await playlistsVodPosters(kind, ids));
  } catch {
    return [];
  }
}

export async function vodBrowse(kind: VodKind, category: string | null): Promise<VodCategoriesAnswer & { items: VodItem[] }> {
  try {
    const a = await playlistsVodBrowse(kind, category);
    return { hidden: a?.hidden === true, playlistUrl: text(a?.playlistUrl), categories: list(a?.categories), items: list(a?.items) };
  } catch {
    return { hidden: false, playlistUrl: "", categories: [], items: [] };
  }
}

// ---- favourites (per device) ---------------------------------------------------------------

export interface VodFavorites {
  v: 1;
  movieCategories: string[];
  seriesCategories: string[];
  favoriteMovieIds: string[];
  favoriteSeriesIds: string[];
}

export function defaultFavorites(): VodFavorites {
  return { v: 1, movieCategories: [], seriesCategories: [], favoriteMovieIds: [], favoriteSeriesIds: [] };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** One playlist's entry of the stored record, merged over the defaults. */
export function favoritesOf(stored: unknown, playlistUrl: string): VodFavorites {
  const url = playlistUrl.trim();
  const byPlaylist = isObject(stored) && isObject(stored.byPlaylist) ? stored.byPlaylist : {};
  const entry = url && isObject(byPlaylist[url]) ? byPlaylist[url] : {};
  return { ...defaultFavorites(), ...(JSON.parse(JSON.stringify(entry)) as Partial<VodFavorites>), v: 1 };
}

/** The stored record with one playlist's entry replaced and the others kept: those that
 * `keep` accepts when it is given, every one when it is not. */
export function withFavorites(
  stored: unknown,
  playlistUrl: string,
  favorites: VodFavorites,
  keep: ((name: string, entry: unknown) => boolean) | null = null,
): { v: 1; byPlaylist: Record<string, unknown> } {
  const url = playlistUrl.trim();
  const kept = isObject(stored) && isObject(stored.byPlaylist) ? stored.byPlaylist : {};
  const byPlaylist: Record<string, unknown> = {};
  for (const [name, entry] of Object.entries(kept)) if (!keep || keep(name, entry)) byPlaylist[name] = entry;
  byPlaylist[url] = { ...favorites, v: 1 };
  return { v: 1, byPlaylist };
}

/** The number of playlists whose entries the native store keeps. */
const STORED_PLAYLISTS = 8;

/** Whether a stored entry holds a pin or a favourite (one that holds none reads as the defaults). */
function holdsChoices(entry: unknown): boolean {
  if (!isObject(entry)) return false;
  return (["movieCategories", "seriesCategories", "favoriteMovieIds", "favoriteSeriesIds"] as const).some(
    (name) => Array.isArray(entry[name]) && (entry[name] as unknown[]).length > 0,
  );
}

// Favourites writes run one after another: each reads the stored record and writes it whole,
// so two at once could put an older entry over a newer one.
let favoritesWrites: Promise<unknown> = Promise.resolve();

/** The playlist's stored entry, or null when the store could not be read; an empty URL reads
 * the defaults. The writes already asked for are waited for first: a screen opened while a
 * press is still being stored shows it, and a press there does not put the older entry back. */
export async function readStoredFavorites(playlistUrl: string): Promise<VodFavorites | null> {
  if (!playlistUrl.trim()) return defaultFavorites();
  try {
    await favoritesWrites;
    return favoritesOf(await prefsGet(prefsKeys.devicePlaylistVod), playlistUrl);
  } catch {
    return null;
  }
}

/** A failed read gives the defaults; an empty URL always does. */
export async function readFavorites(playlistUrl: string): Promise<VodFavorites> {
  return (await readStoredFavorites(playlistUrl)) ?? defaultFavorites();
}

/** The ids (as the favourites store names them) of the playlists the user has, or null when
 * they cannot be listed. */
async function existingPlaylists(): Promise<Set<string> | null> {
  try {
    return new Set((await playlistsList()).map((row) => String(row.id)));
  } catch {
    return null;
  }
}

/** An empty URL is never written. The stored record is read first so that the other
 * playlists' entries are kept; when it cannot be read nothing is written (the write fails),
 * since writing then would drop them. Only when the record would hold more playlists than the
 * store keeps are entries given up to make room: those that hold nothing (the one written
 * included) and those of playlists the user no longer has (when the list can be read). A
 * record it still cannot keep whole is refused with native's text, and that failure is the
 * answer. */
export function writeFavorites(playlistUrl: string, favorites: VodFavorites): Promise<void> {
  if (!playlistUrl.trim()) return Promise.resolve();
  const run = favoritesWrites.then(async () => {
    const stored = await prefsGet(prefsKeys.devicePlaylistVod);
    let record = withFavorites(stored, playlistUrl, favorites);
    if (Object.keys(record.byPlaylist).length > STORED_PLAYLISTS) {
      const existing = await existingPlaylists();
      record = withFavorites(stored, playlistUrl, favorites, (name, entry) => holdsChoices(entry) && (!existing || existing.has(name)));
      // An entry that holds nothing reads as the defaults, so the one written goes too then.
      if (!holdsChoices(favorites)) delete record.byPlaylist[playlistUrl.trim()];
    }
    await prefsSet(prefsKeys.devicePlaylistVod, record);
  });
  favoritesWrites = run.catch(() => undefined);
  return run;
}

/** A present entry is removed; an absent one is put at the front. */
export function toggleEntry(entries: readonly string[], value: string): string[] {
  return entries.includes(value) ? entries.filter((e) => e !== value) : [value, ...entries];
}

export function pinnedOf(favorites: VodFavorites, kind: VodKind): string[] {
  return kind === "series" ? favorites.seriesCategories : favorites.movieCategories;
}

export function favoriteIdsOf(favorites: VodFavorites, kind: VodKind): string[] {
  return kind === "series" ? favorites.favoriteSeriesIds : favorites.favoriteMovieIds;
}

export function togglePinned(favorites: VodFavorites, kind: VodKind, key: string): VodFavorites {
  return kind === "series"
    ? { ...favorites, seriesCategories: toggleEntry(favorites.seriesCategories, key) }
    : { ...favorites, movieCategories: toggleEntry(favorites.movieCategories, key) };
}

export function toggleFavoriteItem(favorites: VodFavorites, kind: VodKind, id: string): VodFavorites {
  return kind === "series"
    ? { ...favorites, favoriteSeriesIds: toggleEntry(favorites.favoriteSeriesIds, id) }
    : { ...favorites, favoriteMovieIds: toggleEntry(favorites.favoriteMovieIds, id) };
}

// ---- category cache (per kind, for the profile in use) -------------------------------------

// What playlists_vod_categories answered for the profile in use: the playlist and the adult
// filter are the profile's and the account's, so a change of profile, a sign-out or a sign-in
// empties it, and an answer asked for under another profile is not kept. The adult filter is
// the profile's content record: a write of that record empties it too.
interface CachedCategories {
  playlistUrl: string;
  categories: VodCategory[];
}

const categoryCache = new Map<VodKind, CachedCategories>();
onProfileChange(() => categoryCache.clear());
onProfileRecordWritten((name) => {
  if (name === "content") categoryCache.clear();
});

export function cachedCategories(kind: VodKind): CachedCategories | null {
  return categoryCache.get(kind) ?? null;
}

/** Keeps an answer asked for under `profile` while that profile is still in use. */
export function cacheCategories(kind: VodKind, playlistUrl: string, categories: VodCategory[], profile: Lease = profileLease()): void {
  if (profile.live) categoryCache.set(kind, { playlistUrl, categories });
}

/**
 * The kind's categories: from the cache, else asked. Only an answer that names a playlist is
 * kept, so a failed or empty one is asked again on the next visit.
 */
export async function categoriesOf(kind: VodKind): Promise<CachedCategories> {
  const cached = cachedCategories(kind);
  if (cached) return cached;
  const profile = profileLease();
  const answer = await askCategories(kind);
  if (!answer) return { playlistUrl: "", categories: [] };
  if (answer.playlistUrl.trim()) cacheCategories(kind, answer.playlistUrl, answer.categories, profile);
  return { playlistUrl: answer.playlistUrl, categories: answer.categories };
}

/** For tests: forgets every cached category list. */
export function forgetCachedCategories(): void {
  categoryCache.clear();
}

// ---- the discover playlist mode's rules ----------------------------------------------------

/** The first pinned category the list has, else the first category that is not pinned. */
export function defaultCategory(categories: readonly VodCategory[], pinned: readonly string[]): string | null {
  const keys = new Set(categories.map((c) => c.key));
  const first = pinned.find((k) => keys.has(k));
  if (first !== undefined) return first;
  return categories.find((c) => !pinned.includes(c.key))?.key ?? null;
}

/** The Category select's groups: the pinned categories in pinned order, then the rest in list order. */
export function categoryGroups(categories: readonly VodCategory[], pinned: readonly string[]): { favorites: VodCategory[]; other: VodCategory[] } {
  const byKey = new Map(categories.map((c) => [c.key, c]));
  const favorites = pinned.flatMap((k) => (byKey.has(k) ? [byKey.get(k)!] : []));
  return { favorites, other: categories.filter((c) => !pinned.includes(c.key)) };
}

export function pinLabel(categories: readonly VodCategory[], pinned: readonly string[], key: string): string {
  const name = categories.find((c) => c.key === key)?.name;
  return `${pinned.includes(key) ? "Unpin " : "Pin "}${name || "this category"}`;
}

export function favoriteLabel(favoriteIds: readonly string[], item: VodItem): string {
  return `${favoriteIds.includes(item.id) ? "Unfavorite " : "Favorite "}${item.name}`;
}

/** The TMDB id of an item, or null when it has none. */
export function tmdbOf(item: Pick<VodItem, "tmdb">): string | null {
  const id = item.tmdb == null ? "" : String(item.tmdb).trim();
  return id ? id : null;
}

/** The title id of an item with a TMDB id ("tmdb:movie:…" or "tmdb:tv:…"), else null. */
export function titleIdOf(kind: VodKind, item: Pick<VodItem, "tmdb">): string | null {
  const tmdb = tmdbOf(item);
  return tmdb ? `tmdb:${kind === "series" ? "tv" : "movie"}:${tmdb}` : null;
}

export function detailPathOf(kind: VodKind, item: Pick<VodItem, "tmdb">): string | null {
  const id = titleIdOf(kind, item);
  return id ? `/detail/${encodeURIComponent(id)}` : null;
}

/** The loaded items followed by the page's items whose ids are new. */
export function appendNewItems(loaded: readonly VodItem[], page: readonly VodItem[]): VodItem[] {
  const seen = new Set(loaded.map((i) => i.id));
  const out = [...loaded];
  for (const item of page) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    out.push(item);
  }
  return out;
}

/** The distinct TMDB ids of `items` not in `asked`, in order of appearance. */
export function unaskedTmdbIds(items: readonly Pick<VodItem, "tmdb">[], asked: ReadonlySet<string>): string[] {
  const out: string[] = [];
  const seen = new Set(asked);
  for (const item of items) {
    const id = tmdbOf(item);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    out.push(id);
  }
  return out;
}

/** Poster URLs by kind and TMDB id (a movie and a series may share a TMDB number). */
export type PosterMap = Record<string, string>;

function posterKey(kind: VodKind, tmdb: string): string {
  return `${kind}:${tmdb}`;
}

export function withPosters(map: PosterMap, kind: VodKind, answer: readonly { tmdb: unknown; poster: unknown }[]): PosterMap {
  const next = { ...map };
  for (const p of answer) if (p && p.tmdb != null && typeof p.poster === "string" && p.poster) next[posterKey(kind, String(p.tmdb))] = p.poster;
  return next;
}

export function posterOf(map: PosterMap, kind: VodKind, item: Pick<VodItem, "tmdb">): string | null {
  const tmdb = tmdbOf(item);
  return tmdb ? map[posterKey(kind, tmdb)] ?? null : null;
}

// ---- home playlist rows --------------------------------------------------------------------

export const HOME_ROW_ITEMS = 24;
export const POSTER_BATCH = 40;

export interface PlaylistRow {
  id: string;
  kind: VodKind;
  title: string;
  items: VodItem[];
  viewAll: string;
}

function rowOf(kind: VodKind, category: VodCategory, items: VodItem[]): PlaylistRow {
  const key = encodeURIComponent(category.key);
  return {
    id: `playlist:category:${kind}:${key}`,
    kind,
    title: category.name,
    items: items.slice(0, HOME_ROW_ITEMS),
    viewAll: `/discover/${kind === "series" ? "tv" : "movie"}?category=${key}`,
  };
}

/**
 * The home screen's pinned playlist rows: none for a kids profile or a hidden catalogue; one
 * row per pinned category that the playlist still has and that holds titles, movies first,
 * each category asked after the one before. The movies and the series may come from two
 * playlists (each kind's catalogue is its own): each kind's pins are those stored under the
 * playlist that kind's answer names, as the discover screen pinned them; without a playlist
 * for either kind there are no rows. `alive` false abandons the work.
 */
export async function loadPlaylistRows(isKidProfile: boolean, alive: () => boolean = () => true): Promise<PlaylistRow[]> {
  if (isKidProfile) return [];
  const movies = await vodBrowse("movie", null);
  if (!alive() || movies.hidden) return [];
  const series = await vodBrowse("series", null);
  if (!alive()) return [];
  const fallbackUrl = movies.playlistUrl || series.playlistUrl;
  if (!fallbackUrl) return [];
  const favoritesOfUrl = new Map<string, VodFavorites>();
  const rows: PlaylistRow[] = [];
  for (const [kind, answer] of [["movie", movies], ["series", series]] as const) {
    const playlistUrl = answer.playlistUrl || fallbackUrl;
    if (!favoritesOfUrl.has(playlistUrl)) {
      const read = await readFavorites(playlistUrl);
      if (!alive()) return [];
      favoritesOfUrl.set(playlistUrl, read);
    }
    const favorites = favoritesOfUrl.get(playlistUrl)!;
    const byKey = new Map(answer.categories.map((c) => [c.key, c]));
    for (const key of pinnedOf(favorites, kind)) {
      const category = byKey.get(key);
      if (!category?.name) continue;
      const browsed = await vodBrowse(kind, key);
      if (!alive()) return [];
      if (browsed.items.length > 0) rows.push(rowOf(kind, category, browsed.items));
    }
  }
  return rows;
}

/**
 * The posters of the rows' titles: per kind, the distinct TMDB ids in batches of 40, one
 * batch after another; `onPosters` gets the poster map after each batch.
 */
export async function loadRowPosters(rows: readonly PlaylistRow[], onPosters: (map: PosterMap) => void, alive: () => boolean = () => true): Promise<PosterMap> {
  let map: PosterMap = {};
  for (const kind of ["movie", "series"] as const) {
    const ids = unaskedTmdbIds(rows.filter((r) => r.kind === kind).flatMap((r) => r.items), new Set());
    for (let i = 0; i < ids.length; i += POSTER_BATCH) {
      const answer = await vodPosters(kind, ids.slice(i, i + POSTER_BATCH));
      if (!alive()) return map;
      map = withPosters(map, kind, answer);
      onPosters(map);
    }
  }
  return map;
}
