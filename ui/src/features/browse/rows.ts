// Rules over the rows of the home feed: which rows are personal, how Continue Watching is
// reduced to one card per title, how a partial answer keeps the personal rows it lacks, how
// the rows are prepared for the screens (watched titles become a badge, not a row), how the
// home screen orders its catalogue rows and picks the featured titles.

import type { CatalogRow, TitleCard } from "./catalog";
import type { CatalogLayout } from "../../shared/prefs";

export const ROW = {
  continueWatching: "system:continue_watching",
  watchlist: "system:watchlist",
  watched: "system:watched",
} as const;

/** The personal rows, in their fixed order. */
export const PERSONAL_ROW_IDS: readonly string[] = [ROW.continueWatching, ROW.watchlist, ROW.watched];

export type EpisodeProgress = { season: number; episode: number; progress: number };

/** A percent worth resuming from: a finite number from 2 to 90. */
export function isResumable(progress: unknown): progress is number {
  return typeof progress === "number" && Number.isFinite(progress) && progress >= 2 && progress <= 90;
}

function isNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function positive(value: unknown): value is number {
  return isNumber(value) && value > 0;
}

/** The catalogue page of a row, or null for rows that have none. */
export function catalogRouteOf(rowId: string): string | null {
  const routed =
    rowId.startsWith("provider:") || rowId.startsWith("addon:") || rowId === ROW.continueWatching || rowId === ROW.watchlist;
  return routed ? `/catalog/${encodeURIComponent(rowId)}` : null;
}

export function isTopTenRow(rowId: string): boolean {
  return rowId.includes("top_10");
}

function carriesProgress(item: TitleCard): boolean {
  return isNumber(item.progress) || isNumber(item.season) || isNumber(item.episode) || (item.episodeProgress?.length ?? 0) > 0;
}

/** One Continue Watching group (all cards of one title) as at most one card. */
function consolidateGroup(group: TitleCard[]): TitleCard | null {
  if (!group.some(carriesProgress)) return group[0];
  if (group.length === 1 && (group[0].episodeProgress?.length ?? 0) > 0) {
    return isResumable(group[0].progress) ? group[0] : null;
  }
  if (!group.some((i) => i.type === "series")) return group.find((i) => isResumable(i.progress)) ?? null;
  const seen = new Map<string, EpisodeProgress>();
  let base: TitleCard | null = null;
  for (const item of group) {
    if (!isResumable(item.progress) || !positive(item.season) || !positive(item.episode)) continue;
    base ??= item;
    const key = `${item.season}:${item.episode}`;
    if (!seen.has(key)) seen.set(key, { season: item.season, episode: item.episode, progress: item.progress });
  }
  if (!base) return null;
  const episodeProgress = [...seen.values()].sort((a, b) => a.season - b.season || a.episode - b.episode);
  return { ...base, episodeProgress };
}

/** Continue Watching with one card per title, in first-seen order; other rows unchanged. */
export function consolidateContinueWatching(rows: CatalogRow[]): CatalogRow[] {
  return rows.map((row) => {
    if (row.id !== ROW.continueWatching) return row;
    const groups = new Map<string, TitleCard[]>();
    for (const item of row.items) {
      const group = groups.get(item.id);
      if (group) group.push(item);
      else groups.set(item.id, [item]);
    }
    const items = [...groups.values()].map(consolidateGroup).filter((i): i is TitleCard => i !== null);
    return { ...row, items };
  });
}

/**
 * A partial answer keeps the previous personal rows it lacks: the personal rows come first in
 * their fixed order, then the new answer's other rows. A complete answer stands as it is.
 */
export function personalRowMerge(previous: CatalogRow[], next: CatalogRow[], partial: boolean): CatalogRow[] {
  if (!partial) return next;
  const present = new Set(next.map((r) => r.id));
  const added = previous.filter((r) => PERSONAL_ROW_IDS.includes(r.id) && r.items.length > 0 && !present.has(r.id));
  if (added.length === 0) return next;
  const personal = PERSONAL_ROW_IDS.map((id) => next.find((r) => r.id === id) ?? added.find((r) => r.id === id)).filter(
    (r): r is CatalogRow => r !== undefined,
  );
  return [...personal, ...next.filter((r) => !PERSONAL_ROW_IDS.includes(r.id))];
}

/**
 * The personal rows of `rows` as the watch-state marks now have them: the watchlist row keeps
 * the titles still on the watchlist, Continue Watching those not since watched; a row emptied
 * so is dropped. Rows drawn earlier are merged in only this way, so a partial answer does not
 * bring back a title the user took off meanwhile.
 */
export function personalRowsAsMarked(
  rows: CatalogRow[],
  marks: { onWatchlist: (id: string) => boolean; watched: (id: string) => boolean },
): CatalogRow[] {
  return rows.flatMap((row) => {
    const keep =
      row.id === ROW.watchlist ? marks.onWatchlist : row.id === ROW.continueWatching ? (id: string) => !marks.watched(id) : null;
    if (!keep) return [row];
    const items = row.items.filter((i) => keep(i.id));
    return items.length > 0 ? [{ ...row, items }] : [];
  });
}

/** A guest library record as the screens' card. */
export interface GuestRecordLike {
  id: string;
  title: string;
  poster: string;
  backdrop?: string | null;
  year?: number | null;
  type: "movie" | "series" | string;
  overview?: string | null;
  tmdb: string;
  imdb?: string | null;
  markedAt?: number;
}

function guestCard(r: GuestRecordLike): TitleCard {
  return {
    id: r.id,
    title: r.title,
    poster: r.poster,
    backdrop: r.backdrop ?? null,
    year: r.year ?? null,
    type: r.type === "series" ? "series" : "movie",
    overview: r.overview ?? "",
    tmdb: r.tmdb,
    imdb: r.imdb ?? null,
  };
}

/** The personal rows of a guest library: its watchlist, and its watched titles newest first. */
export function guestPersonalRows(library: { watchlist: GuestRecordLike[]; watched: GuestRecordLike[] }): CatalogRow[] {
  const rows: CatalogRow[] = [];
  if (library.watchlist.length > 0) rows.push({ id: ROW.watchlist, title: "Watchlist", items: library.watchlist.map(guestCard) });
  const newest = [...library.watched].sort((a, b) => (b.markedAt ?? 0) - (a.markedAt ?? 0));
  const seen = new Set<string>();
  const watched = newest.filter((r) => !seen.has(r.id) && seen.add(r.id) !== undefined).map(guestCard);
  if (watched.length > 0) rows.push({ id: ROW.watched, title: "Watched", items: watched });
  return rows;
}

export interface PreparedRows {
  rows: CatalogRow[];
  watchlistIds: string[];
  watchedIds: string[];
  lastWatched: Map<string, { season: number; episode: number }>;
}

/**
 * Rows as the screens draw them. `guestRows` replaces the personal rows in a guest session
 * (null: the guest library could not be read, so the personal rows are only dropped;
 * undefined: not a guest session).
 */
export function prepareRows(input: CatalogRow[], guestRows?: CatalogRow[] | null): PreparedRows {
  let rows = consolidateContinueWatching(input);
  if (guestRows !== undefined) {
    rows = [...(guestRows ?? []), ...rows.filter((r) => !PERSONAL_ROW_IDS.includes(r.id))];
  }
  const watchlistRow = rows.find((r) => r.id === ROW.watchlist);
  const watchedRow = rows.find((r) => r.id === ROW.watched);
  const cwRow = rows.find((r) => r.id === ROW.continueWatching);
  const watchlistIds = watchlistRow ? watchlistRow.items.map((i) => i.id) : [];
  const lastWatched = new Map<string, { season: number; episode: number }>();
  for (const item of watchedRow?.items ?? []) {
    if (item.type === "series" && positive(item.season) && positive(item.episode)) {
      lastWatched.set(item.id, { season: item.season, episode: item.episode });
    }
  }
  const cwIds = new Set(cwRow?.items.map((i) => i.id) ?? []);
  const watched = new Set(
    (watchedRow?.items ?? []).filter((i) => !(i.type === "series" && cwIds.has(i.id))).map((i) => i.id),
  );
  const out: CatalogRow[] = [];
  for (const row of rows) {
    if (row.id === ROW.watched) continue;
    if (row.id === ROW.continueWatching) {
      const items = row.items.filter((i) => !watched.has(i.id));
      if (items.length > 0) out.push({ ...row, items });
    } else if (row.id === ROW.watchlist) {
      const seen = new Set<string>();
      const items = row.items.filter((i) => !watched.has(i.id) && !cwIds.has(i.id) && !seen.has(i.id) && seen.add(i.id) !== undefined);
      if (items.length > 0) out.push({ ...row, items });
    } else {
      out.push({ ...row, items: row.items.map((i) => (watched.has(i.id) ? { ...i, watched: true } : i)) });
    }
  }
  return { rows: out, watchlistIds, watchedIds: [...watched], lastWatched };
}

/** The rows drawn as catalogue rails: non-empty, not personal, not top-ten. */
export function catalogueRows(rows: CatalogRow[]): CatalogRow[] {
  return rows.filter((r) => r.items.length > 0 && !PERSONAL_ROW_IDS.includes(r.id) && !isTopTenRow(r.id));
}

/** Catalogue rows in layout order: hidden ones out, the saved order first, the rest in feed order. */
export function orderByLayout(rows: CatalogRow[], layout: CatalogLayout): CatalogRow[] {
  const hidden = new Set(layout.hidden);
  const shown = rows.filter((r) => !hidden.has(r.id));
  const byId = new Map(shown.map((r) => [r.id, r]));
  const ordered = layout.order.map((id) => byId.get(id)).filter((r): r is CatalogRow => r !== undefined);
  const placed = new Set(ordered.map((r) => r.id));
  return [...ordered, ...shown.filter((r) => !placed.has(r.id))];
}

/** Provider rows shown before that a partial answer lacks stay, after the new rows. */
export function keepShownProviderRows(shown: CatalogRow[], next: CatalogRow[]): CatalogRow[] {
  const present = new Set(next.map((r) => r.id));
  return [...next, ...shown.filter((r) => r.id.startsWith("provider:") && !present.has(r.id))];
}

// ---- featured titles -------------------------------------------------------------------------

export function rowWeight(rowId: string): number {
  if (rowId === ROW.continueWatching) return 0;
  if (rowId === ROW.watchlist || rowId === ROW.watched) return 1;
  if (rowId.includes("top_10") || rowId.includes("trending") || rowId.includes("popular")) return 4;
  if (rowId.startsWith("event:") || rowId.startsWith("provider:")) return 3;
  return 2;
}

function yearScore(year: number | null | undefined, currentYear: number): number {
  if (!isNumber(year)) return 0;
  if (year === currentYear || year === currentYear - 1) return 6;
  if (currentYear - year <= 3) return 3;
  return 1;
}

export const FEATURED_COUNT = 5;
const MAX_WATCHLISTED_AND_CATALOGUED = 2;

/** Up to five titles for the featured carousel, best first. */
export function featuredTitles(rows: CatalogRow[], currentYear: number): TitleCard[] {
  const nonEmpty = rows.filter((r) => r.items.length > 0);
  const watchlisted = new Set(nonEmpty.find((r) => r.id === ROW.watchlist)?.items.map((i) => i.id) ?? []);
  const catalogued = new Set(
    nonEmpty.filter((r) => !PERSONAL_ROW_IDS.includes(r.id)).flatMap((r) => r.items.map((i) => i.id)),
  );
  const best = new Map<string, { item: TitleCard; score: number; both: boolean }>();
  const visiting = [...nonEmpty].sort((a, b) => rowWeight(b.id) - rowWeight(a.id));
  for (const row of visiting) {
    const weight = rowWeight(row.id);
    for (const item of row.items) {
      if (!item.backdrop && !item.poster) continue;
      const both = watchlisted.has(item.id) && catalogued.has(item.id);
      const score =
        (both ? 20 : watchlisted.has(item.id) ? 8 : 0) +
        yearScore(item.year, currentYear) +
        (item.backdrop ? 4 : 0) +
        weight;
      const known = best.get(item.id);
      if (!known || score > known.score) best.set(item.id, { item: known?.item ?? item, score, both });
    }
  }
  const ranked = [...best.values()].sort((a, b) => b.score - a.score);
  const taken: TitleCard[] = [];
  const skipped: TitleCard[] = [];
  let bothTaken = 0;
  for (const entry of ranked) {
    if (taken.length >= FEATURED_COUNT) break;
    if (entry.both && bothTaken >= MAX_WATCHLISTED_AND_CATALOGUED) {
      skipped.push(entry.item);
      continue;
    }
    if (entry.both) bothTaken++;
    taken.push(entry.item);
  }
  for (const item of skipped) {
    if (taken.length >= FEATURED_COUNT) break;
    taken.push(item);
  }
  return taken;
}

// ---- artwork -------------------------------------------------------------------------------

const TMDB_SIZE = /\/t\/p\/[^/]+\//;

/** A TMDB image at the w1280 size with its offered sizes; other addresses unchanged. */
export function artworkSources(url: string | null | undefined): { src: string; srcSet?: string } | null {
  if (!url) return null;
  if (!TMDB_SIZE.test(url)) return { src: url };
  const at = (size: string) => url.replace(TMDB_SIZE, `/t/p/${size}/`);
  return { src: at("w1280"), srcSet: `${at("w780")} 780w, ${at("w1280")} 1280w, ${at("original")} 2560w` };
}

/** "S1E4" for a series card that knows its episode, else null. */
export function episodeLabel(item: Pick<TitleCard, "type" | "season" | "episode">): string | null {
  if (item.type !== "series" || !positive(item.season) || !positive(item.episode)) return null;
  return `S${item.season}E${item.episode}`;
}

/** Items of `more` whose ids are not yet in `items`, appended; `added` counts them. */
export function appendNew(items: TitleCard[], more: TitleCard[]): { items: TitleCard[]; added: number } {
  const seen = new Set(items.map((i) => i.id));
  const fresh = more.filter((i) => !seen.has(i.id) && seen.add(i.id) !== undefined);
  return { items: [...items, ...fresh], added: fresh.length };
}
