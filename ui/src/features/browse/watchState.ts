// The page-wide watch state every card consults: the watchlist set, the watched set with its
// last-watched episode map, and the progress memory. They start empty, are replaced by every
// preparation of the home rows and changed one title at a time by the toggles; every change
// reaches every subscriber. They belong to the profile in use: a profile change (a switch, a
// sign-out, a sign-in) empties them, so another profile never sees these marks or resumes at
// these positions.

import { onProfileChange } from "../../shared/session";
import { isResumable } from "./rows";

type Listener = () => void;
const listeners = new Set<Listener>();
let version = 0;

function changed(): void {
  version++;
  for (const l of [...listeners]) l();
}

/** Calls `listener` after every change of any of the sets; returns the unsubscribe. */
export function subscribeWatchState(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Raised by every change; lets a screen notice one. */
export function watchStateVersion(): number {
  return version;
}

function sameMembers(a: Set<string>, b: Iterable<string>): boolean {
  const next = new Set(b);
  return a.size === next.size && [...a].every((x) => next.has(x));
}

// ---- watchlist set ---------------------------------------------------------------------------

const watchlist = new Set<string>();

export const watchlistSet = {
  has: (id: string) => watchlist.has(id),
  size: () => watchlist.size,
  /** Adds or removes one id; nothing is told when it already has that state. */
  set(id: string, on: boolean): void {
    if (watchlist.has(id) === on) return;
    if (on) watchlist.add(id);
    else watchlist.delete(id);
    changed();
  },
  replace(ids: Iterable<string>): void {
    if (sameMembers(watchlist, ids)) return;
    watchlist.clear();
    for (const id of ids) watchlist.add(id);
    changed();
  },
};

// ---- watched set and last-watched episodes -----------------------------------------------------

const watched = new Set<string>();
const lastEpisodes = new Map<string, { season: number; episode: number }>();
let watchedLoaded = false;

export const watchedSet = {
  /** The raw membership, without loading anything (see `isTitleWatched` in the home feed). */
  has: (id: string) => watched.has(id),
  loaded: () => watchedLoaded,
  set(id: string, on: boolean): void {
    if (watched.has(id) === on) return;
    if (on) watched.add(id);
    else watched.delete(id);
    changed();
  },
  replace(ids: Iterable<string>, episodes: Map<string, { season: number; episode: number }>): void {
    watched.clear();
    for (const id of ids) watched.add(id);
    lastEpisodes.clear();
    for (const [id, ep] of episodes) lastEpisodes.set(id, ep);
    watchedLoaded = true;
    changed();
  },
  lastEpisode: (id: string) => lastEpisodes.get(id) ?? null,
  setLastEpisode(id: string, ep: { season: number; episode: number } | null): void {
    if (ep) lastEpisodes.set(id, ep);
    else lastEpisodes.delete(id);
    changed();
  },
};

// ---- progress memory -------------------------------------------------------------------------

const progress = new Map<string, number>();

export function progressKey(type: "movie" | "series", tmdb: string, season?: number | null, episode?: number | null): string {
  return type === "series" ? `tv:${tmdb}:${season ?? 1}:${episode ?? 1}` : `movie:${tmdb}`;
}

export const progressMemory = {
  get: (key: string) => progress.get(key) ?? null,
  /** Holds a resumable percent (whole); any other value removes the key. */
  put(key: string, percent: unknown): void {
    if (isResumable(percent)) progress.set(key, Math.round(percent));
    else if (!progress.delete(key)) return;
    changed();
  },
  /** True when an episode of the series other than `except` has resumable progress. */
  otherEpisodeResumable(tmdb: string, except: string): boolean {
    const prefix = `tv:${tmdb}:`;
    return [...progress.keys()].some((k) => k.startsWith(prefix) && k !== except);
  },
};

/** Empties every set: at a profile change, and for page tests that start from nothing. */
export function resetWatchState(): void {
  watchlist.clear();
  watched.clear();
  lastEpisodes.clear();
  progress.clear();
  watchedLoaded = false;
  changed();
}

onProfileChange(resetWatchState);
