// The choices and rules of the discover, catalogue and search screens: year, rating and sort
// choices, the filters over loaded items, the blocked genres of a profile, the discover kind
// of a route and the recent searches.

import type { TitleCard } from "./catalog";
import type { ContentRecord } from "../../shared/prefs";

export const YEAR_CHOICES: { label: string; value: number | null }[] = [
  { label: "Any year", value: null },
  { label: "2020s", value: 2020 },
  { label: "2010s", value: 2010 },
  { label: "2000s", value: 2000 },
  { label: "1990s", value: 1990 },
  { label: "1980s", value: 1980 },
  { label: "Before 1980", value: 1970 },
];

export const RATING_CHOICES: { label: string; value: number | null }[] = [
  { label: "Any rating", value: null },
  { label: "6+", value: 6 },
  { label: "7+", value: 7 },
  { label: "8+", value: 8 },
];

export const SORT_CHOICES: { label: string; value: string }[] = [
  { label: "Popular", value: "popularity.desc" },
  { label: "Top rated", value: "vote_average.desc" },
  { label: "Newest", value: "release_date.desc" },
];

/** The year bounds of a year choice: a decade, or 1900 to 1979 for "Before 1980". */
export function yearBounds(value: number | null): { yearFrom: number | null; yearTo: number | null } {
  if (value === null) return { yearFrom: null, yearTo: null };
  if (value === 1970) return { yearFrom: 1900, yearTo: 1979 };
  return { yearFrom: value, yearTo: value + 9 };
}

export const HORROR_GENRE_ID = 27;

/** Genre ids the profile blocks for a media type; a kids profile always blocks horror. */
export function blockedGenreIds(content: Pick<ContentRecord, "blockedMovieGenreIds" | "blockedTvGenreIds">, mediaType: "movie" | "tv", isKid: boolean): Set<number> {
  const listed = mediaType === "tv" ? content.blockedTvGenreIds : content.blockedMovieGenreIds;
  const ids = new Set((Array.isArray(listed) ? listed : []).filter((n): n is number => typeof n === "number"));
  if (isKid) ids.add(HORROR_GENRE_ID);
  return ids;
}

/** "tv", "show" or "shows" in the route means series; anything else movies. */
export function discoverMediaType(kind: string | undefined): "movie" | "tv" {
  return kind === "tv" || kind === "show" || kind === "shows" ? "tv" : "movie";
}

export interface ItemFilter {
  genre: number | string | null;
  year: number | null;
  rating: number | null;
}

/** Whether an item passes the catalogue filters; a missing year or rating fails a bound. */
export function passesFilter(item: TitleCard, filter: ItemFilter): boolean {
  if (filter.genre !== null) {
    const ok =
      typeof filter.genre === "number" ? (item.genreIds ?? []).includes(filter.genre) : (item.genres ?? []).includes(filter.genre);
    if (!ok) return false;
  }
  if (filter.year !== null) {
    const { yearFrom, yearTo } = yearBounds(filter.year);
    if (typeof item.year !== "number" || item.year < (yearFrom ?? 0) || item.year > (yearTo ?? 9999)) return false;
  }
  if (filter.rating !== null) {
    if (typeof item.ratingTmdb !== "number" || item.ratingTmdb < filter.rating) return false;
  }
  return true;
}

/** The sorted genre names found on the items (when they carry no genre ids). */
export function genreNamesOf(items: TitleCard[]): string[] {
  return [...new Set(items.flatMap((i) => i.genres ?? []))].sort((a, b) => a.localeCompare(b));
}

export const RECENT_SEARCHES_MAX = 8;
export const MIN_QUERY = 2;

/** The characters of a query as native counts them (code points, so one emoji is one). */
export function queryLength(query: string): number {
  return [...query].length;
}

/** The recent searches with `query` in front (an entry equal without regard to case removed). */
export function withRecentSearch(recent: unknown, query: string): string[] {
  const list = Array.isArray(recent) ? recent.filter((x): x is string => typeof x === "string") : [];
  const lower = query.toLowerCase();
  return [query, ...list.filter((x) => x.toLowerCase() !== lower)].slice(0, RECENT_SEARCHES_MAX);
}

/** The rating class of a poster card: high at 8 or more, mid at 5 or more, else low. */
export function ratingClass(rating: number): "high" | "mid" | "low" {
  if (rating >= 8) return "high";
  if (rating >= 5) return "mid";
  return "low";
}

/** The search screen's state line for what is shown. */
export type SearchView =
  | { kind: "hint" }
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "empty" }
  | { kind: "results"; suggestions: boolean };

export function searchView(input: {
  typed: string;
  loading: boolean;
  error: string | null;
  itemCount: number;
  suggestions: boolean;
  answeredQuery: string | null;
}): SearchView {
  const typed = input.typed.trim();
  if (queryLength(typed) === 1 && !input.loading) return { kind: "hint" };
  if (input.loading && input.itemCount === 0) return { kind: "loading" };
  if (input.error && input.itemCount === 0) return { kind: "error", message: input.error };
  if (input.itemCount === 0 && input.answeredQuery !== null && !input.suggestions && queryLength(input.answeredQuery) >= MIN_QUERY) {
    return { kind: "empty" };
  }
  return { kind: "results", suggestions: input.suggestions };
}
