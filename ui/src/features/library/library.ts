// Wrappers of the watch state, history and guest library commands.

import { invokeCommand } from "../../shared/bridge";

export interface GuestTitleInput {
  id: string;
  title: string;
  poster: string;
  type: string;
  tmdb: string;
  backdrop?: string | null;
  imdb?: string | null;
  year?: number | null;
  overview?: string;
}

export interface GuestTitleRecord {
  id: string;
  title: string;
  poster: string;
  type: "movie" | "series";
  tmdb: string;
  backdrop?: string;
  imdb?: string;
  year?: number;
  overview: string;
  addedAt: number;
}

export interface GuestWatchedRecord extends Omit<GuestTitleRecord, "addedAt"> {
  season?: number;
  episode?: number;
  markedAt: number;
}

export interface GuestLibraryFile {
  watchlist: GuestTitleRecord[];
  watched: GuestWatchedRecord[];
}

export interface WatchedItem {
  id: string;
  title: string;
  poster: string | null;
  backdrop: string | null;
  type: string;
  overview: string | null;
  tmdb: string | null;
  imdb: string | null;
  season: number | null;
  episode: number | null;
  markedAt: string | number | null;
}

export interface WatchedToggleRequest {
  type: "movie" | "series";
  tmdb: string | null;
  imdb: string | null;
  season: number | null;
  episode: number | null;
  add: boolean;
}

export interface WatchlistToggleRequest {
  type: "movie" | "tv";
  tmdb: string | null;
  imdb: string | null;
  watchlistId: string | null;
  add: boolean;
}

export interface PlaybackInsertRequest {
  mediaType: "movie" | "tv";
  tmdb: string | null;
  imdb: string | null;
  season: number | null;
  episode: number | null;
  progress: number;
  lastUpdate: string;
  action: "start" | "pause" | "stop" | null;
}

export function guestLibraryGet(): Promise<GuestLibraryFile> {
  return invokeCommand<GuestLibraryFile>("guest_library_get", {});
}

export function guestLibraryToggleWatched(
  item: GuestTitleInput,
  season?: number | null,
  episode?: number | null,
): Promise<GuestLibraryFile> {
  return invokeCommand<GuestLibraryFile>("guest_library_toggle_watched", {
    item,
    season: season ?? null,
    episode: episode ?? null,
  });
}

export function guestLibraryToggleWatchlist(item: GuestTitleInput): Promise<GuestLibraryFile> {
  return invokeCommand<GuestLibraryFile>("guest_library_toggle_watchlist", { item });
}

export function watchedList(): Promise<WatchedItem[]> {
  return invokeCommand<WatchedItem[]>("watched_list", {});
}

export function watchedToggle(request: WatchedToggleRequest): Promise<WatchedItem[]> {
  return invokeCommand<WatchedItem[]>("watched_toggle", { request });
}

export function watchlistToggle(
  request: WatchlistToggleRequest,
): Promise<{ inWatchlist: boolean; watchlistId: string | null }> {
  return invokeCommand("watchlist_toggle", { request });
}

export function playbackInsert(request: PlaybackInsertRequest): Promise<{ ok: boolean }> {
  return invokeCommand("playback_insert", { request });
}
