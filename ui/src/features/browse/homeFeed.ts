// The home feed of the selected profile: the rows of home_fetch, cached on disk so Home opens
// at once and works offline, refreshed in the background and rewritten locally when the user
// changes watch state. Ordering comes from a generation number (raised by every local change,
// so a fetch that started earlier neither writes nor delivers) and one write queue through
// which every read-modify-write of the cache entry passes. Everything here is for the profile in
// use: a fetch, a rewrite or a toggle answer made for a profile that is no longer in use
// writes no cache entry, delivers no rows and changes no set.
//
// Also the watch-state actions shared by cards and the detail screen: the watchlist toggle,
// the watched toggle, the progress post and clear watching.

import { homeFetch, homeFetchHero, type CatalogRow, type TitleCard } from "./catalog";
import {
  guestLibraryGet,
  guestLibraryToggleWatched,
  guestLibraryToggleWatchlist,
  playbackInsert,
  watchedToggle,
  watchlistToggle,
  type GuestTitleInput,
} from "../library/library";
import { cacheRead, cacheWrite } from "../../shared/shell";
import { isMockMode, sampleHomeRows } from "../../shared/dataMode";
import { currentSession, onProfileChange, profileIdOf, profileLease, restoreSession, sessionKindOf, type PageSession } from "../../shared/session";
import type { Lease } from "../../shared/subject";
import { cacheKeys } from "../../shared/storageKeys";
import { consolidateContinueWatching, guestPersonalRows, isResumable, PERSONAL_ROW_IDS, personalRowMerge, prepareRows, ROW } from "./rows";
import { progressKey, progressMemory, watchedSet, watchlistSet } from "./watchState";

export const HOME_UNAVAILABLE = "Unable to load Home (offline and no cache)";

export interface HomeAnswer {
  rows: CatalogRow[];
  fromCache: boolean;
  partial: boolean;
}

/** What the watch-state actions need of a title (a card or a detail record). */
export type WatchTitle = Pick<TitleCard, "id" | "title" | "poster" | "backdrop" | "year" | "type" | "overview" | "tmdb" | "imdb"> & {
  watchlistId?: string | null;
  episodeProgress?: TitleCard["episodeProgress"];
  progress?: number | null;
  season?: number | null;
  episode?: number | null;
};

const GUEST_PROFILES = ["guest_main", "guest_kid"];

export function isGuestSession(session: PageSession | null): boolean {
  return sessionKindOf(session) === "guest";
}

export function isGuestProfileSession(session: PageSession | null): boolean {
  return isGuestSession(session) && GUEST_PROFILES.includes(session?.profileId ?? "");
}

// ---- generation and write queue ---------------------------------------------------------------

let generation = 0;
let queue: Promise<unknown> = Promise.resolve();

export function homeGeneration(): number {
  return generation;
}

export function bumpGeneration(): number {
  return ++generation;
}

/** Runs `step` after every earlier step has settled; a failing step ends only itself. */
function enqueue<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

// ---- local changes a fetch in flight missed -----------------------------------------------------

/**
 * A local change of watch state: its edit of the home rows, and its change of the sets that
 * the rows do not carry. A fetch that such a change overtook neither writes nor delivers; when
 * nothing is cached to answer instead, it answers its own rows with the changes made since it
 * began played over them, so Home never comes up empty after a fetch that answered, nor shows
 * the state from before the change. Changes are kept only while a fetch is in flight.
 */
interface LocalChange {
  seq: number;
  rows?: (rows: CatalogRow[]) => CatalogRow[];
  sets?: () => void;
}

let changeSeq = 0;
let fetchesInFlight = 0;
let localChanges: LocalChange[] = [];

function noteLocalChange(change: Omit<LocalChange, "seq">): void {
  changeSeq++;
  if (fetchesInFlight > 0) localChanges.push({ seq: changeSeq, ...change });
}

/** Marks a fetch as begun; answers the mark its `changesSince` reads. */
function beginFetch(): number {
  fetchesInFlight++;
  return changeSeq;
}

function endFetch(): void {
  fetchesInFlight = Math.max(0, fetchesInFlight - 1);
  if (fetchesInFlight === 0) localChanges = [];
}

function changesSince(mark: number): LocalChange[] {
  return localChanges.filter((c) => c.seq > mark);
}

function homeKey(session: PageSession | null): string {
  return cacheKeys.home(profileIdOf(session));
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** Cached rows, or null when the entry is missing, unreadable or not a list of rows of cards. */
async function readRows(key: string): Promise<CatalogRow[] | null> {
  try {
    const value = await cacheRead<unknown>(key);
    if (!Array.isArray(value)) return null;
    const rows = value.every((r) => isRecord(r) && typeof r.id === "string" && Array.isArray(r.items) && r.items.every(isRecord));
    return rows ? (value as CatalogRow[]) : null;
  } catch {
    return null;
  }
}

// ---- preparation ------------------------------------------------------------------------------

/** The rows as the screens draw them, with the sets replaced from them (while `profile` holds). */
async function prepare(rows: CatalogRow[], session: PageSession | null, profile: Lease): Promise<CatalogRow[]> {
  let guestRows: CatalogRow[] | null | undefined;
  if (isGuestProfileSession(session)) {
    try {
      guestRows = guestPersonalRows(await profile.guard(guestLibraryGet()));
    } catch {
      guestRows = null;
    }
  }
  const prepared = prepareRows(rows, guestRows);
  watchlistSet.replace(prepared.watchlistIds);
  watchedSet.replace(prepared.watchedIds, prepared.lastWatched);
  return prepared.rows;
}

// ---- loading ----------------------------------------------------------------------------------

interface FetchRun {
  stale: boolean;
  /** Prepared rows of a current run; none for a stale one. */
  rows: CatalogRow[];
  /** The rows as fetched and merged, before preparation (also of a stale run). */
  merged: CatalogRow[];
  partial: boolean;
}

async function runFetch(key: string, session: PageSession | null, noted: number, profile: Lease): Promise<FetchRun> {
  const previous = (await profile.guard(readRows(key))) ?? [];
  const feed = await profile.guard(homeFetch());
  const partial = feed.partial === true;
  const merged = personalRowMerge(previous, prepareRowsInput(feed.rows), partial);
  // A write that fails leaves the rows uncached but still current: only a moved generation
  // makes the run stale.
  const current = await profile.guard(
    enqueue(async () => {
      if (generation !== noted || !profile.live) return false;
      try {
        await cacheWrite(key, merged);
      } catch {
        // the next fetch or rewrite writes the entry again
      }
      return true;
    }),
  );
  if (!current || generation !== noted) return { stale: true, rows: [], merged, partial };
  return { stale: false, rows: await prepare(merged, session, profile), merged, partial };
}

/** Continue Watching consolidated, as the fetch stores it. */
function prepareRowsInput(rows: CatalogRow[] | null | undefined): CatalogRow[] {
  return consolidateContinueWatching(Array.isArray(rows) ? rows : []);
}

/**
 * The home rows: the cache at once when it holds a provider row (a fresher fetch may follow
 * through `onUpdate`), else a fetch, with the hero rail shown early. Fails with
 * HOME_UNAVAILABLE when neither the network nor the cache has rows. A load made for a profile
 * that is no longer in use never settles and calls `onUpdate` no more.
 */
export async function loadHome(forceRefresh: boolean, onUpdate?: (answer: HomeAnswer) => void): Promise<HomeAnswer> {
  const session = await restoreSession();
  const profile = profileLease();
  const key = homeKey(session);
  const deliver = profile.bind((answer: HomeAnswer) => onUpdate?.(answer));
  const read = () => profile.guard(readRows(key));
  const prepared = (rows: CatalogRow[]) => prepare(rows, session, profile);

  if (isMockMode()) {
    if (!forceRefresh) {
      const cached = await read();
      if (cached && cached.length > 0) return { rows: await prepared(cached), fromCache: true, partial: false };
    }
    const sample = sampleHomeRows();
    try {
      await profile.guard(cacheWrite(key, sample));
    } catch {
      // the sample is shown even when it cannot be cached
    }
    return { rows: await prepared(sample), fromCache: false, partial: false };
  }

  if (!forceRefresh) {
    const cached = await read();
    if (cached && cached.length > 0 && cached.some((r) => typeof r?.id === "string" && r.id.startsWith("provider:"))) {
      const noted = generation;
      void runFetch(key, session, noted, profile).then(
        (run) => {
          if (!run.stale && generation === noted) deliver({ rows: run.rows, fromCache: false, partial: run.partial });
        },
        () => undefined,
      );
      return { rows: await prepared(cached), fromCache: true, partial: false };
    }
  }

  const noted = generation;
  let mainDone = false;
  if (!forceRefresh) {
    homeFetchHero().then(
      (hero) => {
        if (!mainDone && generation === noted && Array.isArray(hero?.rows) && hero.rows.length > 0) {
          deliver({ rows: hero.rows, fromCache: false, partial: true });
        }
      },
      () => undefined,
    );
  }
  const mark = beginFetch();
  try {
    const run = await runFetch(key, session, noted, profile);
    mainDone = true;
    if (!run.stale) return { rows: run.rows, fromCache: false, partial: run.partial };
    const again = await read();
    // The sets of the changes since the fetch began are played again over what the rows give.
    const missed = changesSince(mark);
    const replaySets = () => {
      for (const change of missed) change.sets?.();
    };
    if (again && again.length > 0) {
      const rows = await prepared(again);
      replaySets();
      return { rows, fromCache: true, partial: run.partial };
    }
    // Nothing cached (the changes' rewrites had no entry to edit): the fetched rows answer,
    // with those changes played over them.
    const rows = await prepared(missed.reduce((r, c) => (c.rows ? c.rows(r) : r), run.merged));
    replaySets();
    return { rows, fromCache: false, partial: run.partial };
  } catch {
    mainDone = true;
    const cached = await read();
    if (cached && cached.length > 0) return { rows: await prepared(cached), fromCache: true, partial: true };
    throw HOME_UNAVAILABLE;
  } finally {
    endFetch();
  }
}

let backgroundLoad: Promise<unknown> | null = null;

// A profile change moves the generation, so that a fetch started for the previous profile is
// stale, and lets the next profile's first look at the watched set start its own load.
onProfileChange(() => {
  bumpGeneration();
  backgroundLoad = null;
  localChanges = [];
});

/**
 * Whether a title counts as fully watched. Before the watched set has ever been filled this
 * starts one background load of the home rows (errors ignored) and answers from what is known.
 */
export function isTitleWatched(id: string): boolean {
  if (!watchedSet.loaded() && !backgroundLoad) {
    const load: Promise<unknown> = loadHome(false)
      .catch(() => undefined)
      .finally(() => {
        if (backgroundLoad === load) backgroundLoad = null;
      });
    backgroundLoad = load;
  }
  return watchedSet.has(id);
}

// ---- local rewrites of the cache entry -----------------------------------------------------------

/**
 * Raises the generation (a fetch that started earlier then neither writes nor delivers), then
 * rewrites, in the queue, the cache entry of the profile in use when it was asked for. `sets`
 * is the change of the sets that goes with it, played again over the rows of a fetch it
 * overtook. Every rewrite lands, also one queued behind another: each edits the entry as the
 * steps before it left it. One whose profile is no longer in use when its step runs writes
 * nothing.
 */
function rewriteHome(edit: (rows: CatalogRow[]) => CatalogRow[], sets?: () => void): Promise<void> {
  bumpGeneration();
  noteLocalChange({ rows: edit, sets });
  const known = currentSession();
  const owner = known
    ? Promise.resolve({ session: known, profile: profileLease() })
    : restoreSession().then((session) => ({ session, profile: profileLease() }));
  // the step checks the lease rather than awaiting through it: a step that never settled
  // would hold up every step behind it
  return enqueue(async () => {
    const { session, profile } = await owner;
    if (!profile.live || isGuestSession(session)) return;
    const key = homeKey(session);
    const rows = await readRows(key);
    if (!profile.live || !rows || rows.length === 0) return;
    await cacheWrite(key, edit(rows));
  }).catch(() => undefined);
}

export function removeFromContinueWatching(titleId: string): Promise<void> {
  return rewriteHome((rows) =>
    rows.flatMap((row) => {
      if (row.id !== ROW.continueWatching) return [row];
      const items = row.items.filter((i) => i.id !== titleId);
      return items.length > 0 ? [{ ...row, items }] : [];
    }),
  );
}

function watchlistCard(title: WatchTitle): TitleCard {
  return {
    id: title.id,
    title: title.title,
    poster: title.poster,
    backdrop: title.backdrop,
    year: title.year,
    type: title.type === "series" ? "series" : "movie",
    overview: title.overview ?? "",
    tmdb: title.tmdb,
    imdb: title.imdb,
    inWatchlist: true,
  };
}

/** The watchlist row of `rows` with the title taken out, and put in front when `on`. */
export function withWatchlistState(rows: CatalogRow[], title: WatchTitle, on: boolean): CatalogRow[] {
  const old = rows.find((r) => r.id === ROW.watchlist);
  const items = (old?.items ?? []).filter((i) => i.id !== title.id);
  if (on) items.unshift(watchlistCard(title));
  const rest = rows.filter((r) => r.id !== ROW.watchlist);
  if (items.length === 0) return rest;
  const row: CatalogRow = { id: ROW.watchlist, title: "Watchlist", items };
  const cw = rest.findIndex((r) => r.id === ROW.continueWatching);
  return [...rest.slice(0, cw + 1), row, ...rest.slice(cw + 1)];
}

/**
 * The watched row of `rows` as the answered watched list leaves it: the title's card is taken
 * out, and put in front, made from its first entry of the list, when the list still holds one
 * (the watched row carries one card per title, from its first entry, as native builds it).
 */
export function withWatchedState(rows: CatalogRow[], title: WatchTitle, list: WatchedEntry[]): CatalogRow[] {
  const old = rows.find((r) => r.id === ROW.watched);
  const items = (old?.items ?? []).filter((i) => i.id !== title.id);
  const first = list.find((e) => e.id === title.id);
  if (first) {
    items.unshift({
      id: title.id,
      title: first.title ?? title.title,
      poster: first.poster ?? title.poster ?? "",
      backdrop: first.backdrop ?? title.backdrop ?? null,
      year: null,
      type: title.type === "series" ? "series" : "movie",
      overview: "",
      tmdb: first.tmdb ?? title.tmdb,
      imdb: first.imdb ?? title.imdb ?? null,
      season: first.season ?? null,
      episode: first.episode ?? null,
    });
  }
  const rest = rows.filter((r) => r.id !== ROW.watched);
  if (items.length === 0) return rest;
  const row: CatalogRow = { id: ROW.watched, title: "Watched", items };
  // after the other personal rows, in their fixed order
  let at = 0;
  rest.forEach((r, i) => {
    if (PERSONAL_ROW_IDS.includes(r.id)) at = i + 1;
  });
  return [...rest.slice(0, at), row, ...rest.slice(at)];
}

export function setWatchlistState(title: WatchTitle, on: boolean): Promise<void> {
  watchlistSet.set(title.id, on);
  return rewriteHome((rows) => withWatchlistState(rows, title, on));
}

// ---- watch-state actions ------------------------------------------------------------------------

function guestItem(title: WatchTitle): GuestTitleInput {
  return {
    id: title.id,
    title: title.title,
    poster: title.poster ?? "",
    backdrop: title.backdrop ?? null,
    year: title.year ?? null,
    type: title.type === "series" ? "series" : "movie",
    overview: title.overview ?? "",
    tmdb: title.tmdb ?? "",
    imdb: title.imdb ?? null,
  };
}

export interface WatchlistAnswer {
  inWatchlist: boolean;
  watchlistId?: string | null;
}

// ---- detail cache entries ------------------------------------------------------------------------

const detailWrites = new Map<string, number>();

/** How often the toggles rewrote the detail entry of `titleId`: a fetch that began before a
 * rewrite does not write its older record over it. */
export function detailEntryVersion(titleId: string): number {
  return detailWrites.get(cacheKeys.detail(titleId)) ?? 0;
}

// The other ids the title's detail screen was opened with in this run, by the record's own id
// (an add-on card's IMDb id whose record answers with its TMDB id): a toggle from a card, which
// knows only the record's id, changes those entries as well.
const openedIds = new Map<string, Set<string>>();

/** Notes that the detail record `titleId` was opened (and cached) under `openedId`. */
export function noteDetailOpenedAs(titleId: string, openedId: string): void {
  if (!titleId || !openedId || titleId === openedId) return;
  const known = openedIds.get(titleId) ?? new Set<string>();
  known.add(openedId);
  openedIds.set(titleId, known);
}

/** Told of every rewrite of detail entries: the ids whose entries it is for, and the patch. */
export type DetailRewriteListener = (ids: readonly string[], patch: Readonly<Record<string, unknown>>) => void;

const detailRewriteListeners = new Set<DetailRewriteListener>();

/** A mounted detail screen follows what a toggle stored for its title, also one it did not
 * ask for itself (a toggle asked on an earlier screen of the title that answers now). */
export function onDetailRewrite(listener: DetailRewriteListener): () => void {
  detailRewriteListeners.add(listener);
  return () => detailRewriteListeners.delete(listener);
}

/** A shown detail record and the id the detail screen was opened with (when it differs from
 * the record's own id, as for an add-on card whose record answers with its TMDB id). */
export interface ShownDetail {
  record: Record<string, unknown>;
  openedId: string;
}

/**
 * Writes `patch` into the detail entries the screen reads for the title: the one of the id it
 * was opened with and the one of the record's own id. With a shown record, that record is
 * written to those two; from a card, and for the other ids the title was opened with, only an
 * existing entry changes. The profile in use when it began must still be in use at each write
 * (the marks are that profile's). Each entry's version moves even when there is none to
 * change, so that a first fetch still on its way, whose record is older than this change, does
 * not write it. Mounted detail screens are told of the change first.
 */
export async function rewriteDetailEntries(
  titleId: string,
  patch: Record<string, unknown>,
  shown: ShownDetail | undefined,
  profile: Lease,
): Promise<void> {
  if (shown) noteDetailOpenedAs(titleId, shown.openedId);
  const written = [shown?.openedId, titleId].filter((x): x is string => !!x);
  const ids = [...new Set([...written, ...(openedIds.get(titleId) ?? [])])];
  if (!profile.live) return;
  for (const listener of [...detailRewriteListeners]) listener(ids, patch);
  for (const id of ids) {
    const key = cacheKeys.detail(id);
    if (!profile.live) return;
    detailWrites.set(key, (detailWrites.get(key) ?? 0) + 1);
    try {
      const base = (shown && written.includes(id) ? shown.record : null) ?? (await profile.guard(cacheRead<Record<string, unknown>>(key)));
      if (!base || !profile.live) continue;
      await profile.guard(cacheWrite(key, { ...base, ...patch }));
    } catch {
      // the detail cache only speeds up the next visit
    }
  }
}

/**
 * Adds the title to the watchlist or takes it off. `shown` is the detail record the detail
 * screen shows with the id it was opened with: it is written to the title's detail entries
 * with the new state; from a card only an existing cache entry changes. An answer that
 * arrives after the profile changed is dropped (the promise never settles).
 */
export async function toggleWatchlist(
  title: WatchTitle,
  add: boolean,
  shown?: ShownDetail,
): Promise<WatchlistAnswer> {
  if (!title.tmdb) throw "Missing TMDB id for watchlist";
  const session = currentSession() ?? (await restoreSession());
  const profile = profileLease();
  if (isGuestSession(session)) {
    if (!isGuestProfileSession(session)) throw "Guest profile required";
    const library = await profile.guard(guestLibraryToggleWatchlist(guestItem(title)));
    const inWatchlist = library.watchlist.some((r) => r.id === title.id);
    watchlistSet.set(title.id, inWatchlist);
    return { inWatchlist };
  }
  const answer = await profile.guard(
    watchlistToggle({
      type: title.type === "series" ? "tv" : "movie",
      tmdb: title.tmdb,
      imdb: title.imdb ?? null,
      watchlistId: title.watchlistId ?? null,
      add,
    }),
  );
  await rewriteDetailEntries(title.id, { inWatchlist: answer.inWatchlist, watchlistId: answer.watchlistId }, shown, profile);
  await setWatchlistState(title, answer.inWatchlist);
  return answer;
}

/** One watched mark as both kinds of session answer it. */
export interface WatchedEntry {
  id: string;
  season?: number | null;
  episode?: number | null;
  title?: string | null;
  poster?: string | null;
  backdrop?: string | null;
  tmdb?: string | null;
  imdb?: string | null;
}

export interface WatchedAnswer {
  watched: boolean;
  list: WatchedEntry[];
}

/** Whether `list` marks the movie, or the series episode, watched. */
export function marksWatched(list: WatchedEntry[], title: Pick<WatchTitle, "id" | "type">, season?: number | null, episode?: number | null): boolean {
  if (title.type === "series") return list.some((e) => e.id === title.id && e.season === season && e.episode === episode);
  return list.some((e) => e.id === title.id && e.season == null && e.episode == null);
}

/**
 * Marks the movie, or one episode of the series, watched or not (`shownWatched` is the state
 * the caller shows; the toggle asks for the opposite). Null for sessions of no kind. An answer
 * that arrives after the profile changed is dropped (the promise never settles).
 *
 * Now watched, the title is off the watchlist, and so are its detail entries for the next
 * visit: `marked` is the detail record the detail screen shows once marked, written with the
 * id it was opened with; from a card only an existing entry changes. The entries are written
 * before the answer, so they hold also when the screen that asked has gone.
 */
export async function toggleWatched(
  title: WatchTitle,
  season: number | null | undefined,
  episode: number | null | undefined,
  shownWatched: boolean,
  marked?: ShownDetail,
): Promise<WatchedAnswer | null> {
  const series = title.type === "series";
  const s = series ? season ?? null : null;
  const e = series ? episode ?? null : null;
  const session = currentSession() ?? (await restoreSession());
  const profile = profileLease();
  const kind = sessionKindOf(session);
  let list: WatchedEntry[];
  if (kind === "guest") {
    list = (await profile.guard(guestLibraryToggleWatched(guestItem(title), s, e))).watched;
  } else if (kind === "account") {
    list = await profile.guard(
      watchedToggle({
        type: series ? "series" : "movie",
        tmdb: title.tmdb ?? "",
        imdb: title.imdb ?? null,
        season: s,
        episode: e,
        add: !shownWatched,
      }),
    );
  } else return null;
  const watched = marksWatched(list, title, s, e);
  const tmdb = (title.tmdb ?? "").trim();
  const key = progressKey(series ? "series" : "movie", tmdb, s, e);
  let setWatchedState: () => void;
  if (series) {
    const lastEpisode = watched && s !== null && e !== null ? { season: s, episode: e } : null;
    const anyEntry = list.some((x) => x.id === title.id);
    const otherResumable =
      (tmdb !== "" && progressMemory.otherEpisodeResumable(tmdb, key)) ||
      (title.episodeProgress ?? []).some((p) => (p.season !== s || p.episode !== e) && isResumable(p.progress));
    setWatchedState = () => {
      watchedSet.setLastEpisode(title.id, lastEpisode);
      watchedSet.set(title.id, anyEntry && !otherResumable);
    };
  } else {
    setWatchedState = () => watchedSet.set(title.id, watched);
  }
  setWatchedState();
  // Either way a local change: a fetch that began before it read the old list, so it neither
  // writes nor delivers, and the cached watched row follows the answered list.
  await rewriteHome((rows) => withWatchedState(rows, title, list), setWatchedState);
  if (watched) {
    if (tmdb) progressMemory.put(key, null);
    await setWatchlistState(title, false);
    await rewriteDetailEntries(title.id, { inWatchlist: false, watchlistId: undefined }, marked, profile);
  }
  return { watched, list };
}

export interface ProgressPost {
  mediaType: "movie" | "series" | "tv";
  tmdb: string | null | undefined;
  imdb?: string | null;
  season?: number | null;
  episode?: number | null;
  progress: number;
  action?: "start" | "pause" | "stop" | null;
}

/** Remembers the percent (resumable ones only), then posts it to the account's history. */
export async function postProgress(post: ProgressPost, now: () => Date = () => new Date()): Promise<void> {
  const tmdb = (post.tmdb ?? "").trim();
  const season = post.season ?? 1;
  const episode = post.episode ?? 1;
  const percent = Math.min(100, Math.max(0, Math.round(Number.isFinite(post.progress) ? post.progress : 0)));
  const series = post.mediaType === "series" || post.mediaType === "tv";
  if (tmdb) progressMemory.put(progressKey(series ? "series" : "movie", tmdb, season, episode), percent);
  await playbackInsert({
    mediaType: post.mediaType === "series" ? "tv" : (post.mediaType as "movie" | "tv"),
    tmdb: tmdb || null,
    imdb: post.imdb ?? null,
    season,
    episode,
    progress: percent,
    lastUpdate: now().toISOString(),
    action: post.action ?? null,
  });
}

/** The entries clear watching posts 0 for: the movie, or each episode with resumable progress. */
export function entriesToClear(title: WatchTitle): { season: number; episode: number }[] {
  if (title.type !== "series") return [{ season: 1, episode: 1 }];
  const out: { season: number; episode: number }[] = [];
  const add = (season: unknown, episode: unknown) => {
    if (typeof season !== "number" || typeof episode !== "number" || season <= 0 || episode <= 0) return;
    if (!out.some((x) => x.season === season && x.episode === episode)) out.push({ season, episode });
  };
  for (const p of title.episodeProgress ?? []) if (isResumable(p.progress)) add(p.season, p.episode);
  if (isResumable(title.progress)) add(title.season, title.episode);
  return out;
}

/** Posts progress 0 for what the title has in progress, then drops it from Continue Watching;
 * it stops, without settling, once the profile it was asked for is no longer in use. */
export async function clearWatching(title: WatchTitle): Promise<void> {
  const tmdb = (title.tmdb ?? "").trim();
  if (!tmdb) throw "This title has no id to clear";
  const entries = entriesToClear(title);
  if (entries.length === 0) throw "This show has no episode progress to clear";
  const profile = profileLease();
  bumpGeneration();
  const series = title.type === "series";
  for (const entry of entries) {
    await profile.guard(
      postProgress({
        mediaType: series ? "tv" : "movie",
        tmdb,
        imdb: title.imdb,
        season: series ? entry.season : null,
        episode: series ? entry.episode : null,
        progress: 0,
      }),
    );
  }
  await removeFromContinueWatching(title.id);
}
