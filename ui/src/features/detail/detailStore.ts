// The detail record of one title: a disk cache entry per title so the detail screen opens at
// once and works offline, a fresh fetch behind it, the Continue Watching progress of the home
// feed merged in, and the guest library's watchlist state in a guest session.

import {
  detailFetch,
  detailRecommendationsFetch,
  type SeasonRecord,
  type TitleCard,
  type TitleDetail,
} from "../browse/catalog";
import { guestLibraryGet } from "../library/library";
import { cacheRead, cacheWrite } from "../../shared/shell";
import { isMockMode } from "../../shared/dataMode";
import { currentSession, profileIdOf, profileLease, restoreSession } from "../../shared/session";
import { cacheKeys } from "../../shared/storageKeys";
import { detailEntryVersion, isGuestProfileSession, loadHome, noteDetailOpenedAs } from "../browse/homeFeed";
import { ROW, type EpisodeProgress } from "../browse/rows";

export interface DetailRecord extends Omit<TitleDetail, "trailers"> {
  trailers: { id: string; name: string; kind: string }[];
  progress?: number | null;
  season?: number | null;
  episode?: number | null;
  episodeProgress?: EpisodeProgress[];
}

type Progress = Pick<DetailRecord, "progress" | "season" | "episode" | "episodeProgress">;
/** What Continue Watching says of a title: "unknown" leaves a record as it is. */
export type ProgressLookup = "unknown" | "none" | Progress;

const TRAILER_ID = /^[A-Za-z0-9_-]{6,20}$/;

/** Trailers with a usable video id, named by their name, else their kind, else "Trailer". */
export function usableTrailers(raw: unknown): DetailRecord["trailers"] {
  if (!Array.isArray(raw)) return [];
  const out: DetailRecord["trailers"] = [];
  for (const t of raw as { id?: unknown; name?: unknown; kind?: unknown }[]) {
    if (typeof t?.id !== "string" || !TRAILER_ID.test(t.id)) continue;
    const kind = typeof t.kind === "string" && t.kind.trim() ? t.kind.trim() : "Trailer";
    const name = typeof t.name === "string" && t.name.trim() ? t.name.trim() : kind;
    out.push({ id: t.id, name, kind });
  }
  return out;
}

function toRecord(answer: TitleDetail): DetailRecord {
  return {
    ...answer,
    genres: Array.isArray(answer.genres) ? answer.genres : [],
    casts: Array.isArray(answer.casts) ? answer.casts : [],
    seasons: Array.isArray(answer.seasons) ? answer.seasons : [],
    trailers: usableTrailers(answer.trailers),
  };
}

/** The record with the Continue Watching progress merged in. */
export function mergeProgress(record: DetailRecord, found: ProgressLookup): DetailRecord {
  if (found === "unknown") return record;
  const { progress: _p, season: _s, episode: _e, episodeProgress: _ep, ...rest } = record;
  if (found === "none") return rest as DetailRecord;
  const merged: DetailRecord = { ...rest, progress: found.progress, season: found.season, episode: found.episode };
  if (found.episodeProgress && found.episodeProgress.length > 0) merged.episodeProgress = found.episodeProgress;
  return merged;
}

/** Continue Watching's progress for the title (by the asked id or the record's own). */
export async function lookupProgress(ids: string[]): Promise<ProgressLookup> {
  try {
    if (!profileIdOf(currentSession())) await restoreSession();
    const home = await loadHome(false);
    const cw = home.rows.find((r) => r.id === ROW.continueWatching);
    if (!cw) return home.partial ? "unknown" : "none";
    const item = cw.items.find((i) => ids.includes(i.id));
    if (!item) return "none";
    const hasAny =
      item.progress != null || item.season != null || item.episode != null || (item.episodeProgress?.length ?? 0) > 0;
    if (!hasAny) return "none";
    return { progress: item.progress, season: item.season, episode: item.episode, episodeProgress: item.episodeProgress };
  } catch {
    return "unknown";
  }
}

/** In a guest session the guest library says whether the title is on the watchlist. */
export async function guestAdjusted(record: DetailRecord): Promise<DetailRecord> {
  if (!isGuestProfileSession(currentSession())) return record;
  let inWatchlist = false;
  try {
    inWatchlist = (await guestLibraryGet()).watchlist.some((r) => r.id === record.id);
  } catch {
    inWatchlist = false;
  }
  const out: DetailRecord = { ...record, inWatchlist };
  if (!inWatchlist) delete (out as Partial<DetailRecord>).watchlistId;
  return out;
}

function isUsableEntry(entry: DetailRecord | null): entry is DetailRecord {
  if (!entry || typeof entry !== "object") return false;
  return !(entry.type === "series" && !(Array.isArray(entry.seasons) && entry.seasons.length > 0));
}

async function fetchAndCache(id: string): Promise<DetailRecord> {
  // The record carries the profile's watchlist state and language: once another profile is
  // in use (whose change emptied the detail cache) it is not written back for that one.
  if (!profileIdOf(currentSession())) await restoreSession();
  const profile = profileLease();
  // a toggle that rewrites the entry while this fetch runs wins: its state is the newer one
  const version = detailEntryVersion(id);
  const record = toRecord(await detailFetch(id));
  const merged = mergeProgress(record, await lookupProgress([id, record.id]));
  if (!profile.live || detailEntryVersion(id) !== version) return merged;
  noteDetailOpenedAs(merged.id, id);
  try {
    await cacheWrite(cacheKeys.detail(id), merged);
  } catch {
    // the cache only speeds up the next visit
  }
  return merged;
}

async function homeItem(id: string): Promise<TitleCard | null> {
  try {
    const home = await loadHome(false);
    for (const row of home.rows) {
      const item = row.items.find((i) => i.id === id);
      if (item) return item;
    }
  } catch {
    // no home rows either
  }
  return null;
}

/** A home card standing in for a detail record (mock mode, or offline without a cache entry). */
function cardAsRecord(item: TitleCard): DetailRecord {
  return {
    genres: [],
    casts: [],
    seasons: [],
    trailers: [],
    logo: null,
    ratingTmdb: null,
    ratingImdb: null,
    runtimeMinutes: null,
    status: null,
    inWatchlist: false,
    watchlistId: null,
    source: "home",
    partial: true,
    ...item,
  } as DetailRecord;
}

/**
 * The record of `id`, or null when nothing knows the title. A usable cache entry answers at
 * once while a background fetch rewrites it for the next visit; a failed fetch falls back to
 * any cache entry, then to the home rows, else its error stands.
 */
export async function loadDetail(id: string, forceRefresh = false): Promise<DetailRecord | null> {
  if (isMockMode()) {
    const item = await homeItem(id);
    return item ? cardAsRecord(item) : null;
  }
  let entry: DetailRecord | null = null;
  try {
    entry = await cacheRead<DetailRecord>(cacheKeys.detail(id));
  } catch {
    entry = null;
  }
  if (entry && typeof entry === "object") noteDetailOpenedAs(entry.id, id);
  if (!forceRefresh && isUsableEntry(entry)) {
    void fetchAndCache(id).catch(() => undefined);
    return guestAdjusted(mergeProgress(entry, await lookupProgress([id, entry.id])));
  }
  try {
    return await guestAdjusted(await fetchAndCache(id));
  } catch (e) {
    if (entry && typeof entry === "object") return guestAdjusted(mergeProgress(entry, await lookupProgress([id, entry.id])));
    const item = await homeItem(id);
    if (item) return cardAsRecord(item);
    throw e;
  }
}

/** "More Like This": usable cards other than the title itself; a failure gives none. */
export async function loadRecommendations(id: string): Promise<TitleCard[]> {
  try {
    const items = await detailRecommendationsFetch(id);
    return (Array.isArray(items) ? items : [])
      .filter((i) => i?.id && i.poster && i.id !== id)
      .map((i) => ({
        id: i.id,
        title: i.title || "Untitled",
        poster: i.poster,
        backdrop: i.backdrop ?? null,
        year: i.year ?? null,
        type: (i.type as string) === "series" || (i.type as string) === "tv" ? "series" : "movie",
        overview: i.overview ?? "",
        tmdb: null,
        imdb: null,
      }));
  } catch {
    return [];
  }
}

/** The seasons with `season` put in its place, kept sorted by number. */
export function withSeason(seasons: SeasonRecord[], season: SeasonRecord): SeasonRecord[] {
  return [...seasons.filter((s) => s.seasonNumber !== season.seasonNumber), season].sort(
    (a, b) => a.seasonNumber - b.seasonNumber,
  );
}
