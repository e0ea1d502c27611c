// Wrappers of the catalogue and title metadata commands.

import { invokeCommand } from "../bridge";

export type MediaType = "movie" | "tv";

export interface TitleCard {
  id: string;
  title: string;
  poster: string | null;
  backdrop: string | null;
  year: number | null;
  type: "movie" | "series";
  overview: string | null;
  tmdb: string | null;
  imdb: string | null;
  progress?: number | null;
  season?: number | null;
  episode?: number | null;
  ratingTmdb?: number | null;
  episodeProgress?: { season: number; episode: number; progress: number }[];
  genreIds?: number[];
  genres?: string[];
  logo?: string | null;
  watched?: boolean;
  runtimeMinutes?: number | null;
  inWatchlist?: boolean;
}

export interface CatalogRow {
  id: string;
  title: string;
  items: TitleCard[];
}

export interface HomeFeed {
  fetchedAt: number;
  rows: CatalogRow[];
  partial: boolean;
  hasContinueWatching: boolean;
  hasTmdb: boolean;
}

export interface CatalogPage {
  id: string;
  title: string;
  mediaType: string;
  orderLabel: string | null;
  items: TitleCard[];
  page: number;
  hasMore: boolean;
  totalResults: number;
}

export interface DiscoverQuery {
  mediaType: MediaType;
  page?: number | null;
  sortBy?: string | null;
  genreId?: number | null;
  yearFrom?: number | null;
  yearTo?: number | null;
  voteAverageMin?: number | null;
}

export interface DiscoverPage {
  mediaType: MediaType;
  page: number;
  totalPages: number;
  totalResults: number;
  sortBy: string | null;
  genreId: number | null;
  yearFrom: number | null;
  yearTo: number | null;
  voteAverageMin: number | null;
  items: TitleCard[];
}

export interface SearchPage {
  query: string;
  mediaFilter: string;
  page: number;
  totalPages: number;
  totalResults: number;
  suggestions: boolean;
  items: TitleCard[];
}

export interface SeasonEpisode {
  episodeNumber: number;
  name: string;
  overview: string | null;
  still: string | null;
  runtimeMinutes: number | null;
  airDate: string | null;
}

export interface SeasonRecord {
  seasonNumber: number;
  name: string;
  episodeCount: number;
  poster: string | null;
  episodes: SeasonEpisode[];
}

export interface TitleDetail {
  id: string;
  title: string;
  poster: string | null;
  logo: string | null;
  backdrop: string | null;
  year: number | null;
  type: "movie" | "series";
  overview: string | null;
  tmdb: string | null;
  imdb: string | null;
  genres: string[];
  ratingTmdb: number | null;
  ratingImdb: string | number | null;
  runtimeMinutes: number | null;
  status: string | null;
  casts: { id: string; name: string; character: string | null; job: string | null; profile: string | null }[];
  seasons: SeasonRecord[];
  trailers: { id: string; name: string; kind: string }[];
  inWatchlist: boolean;
  watchlistId: string | null;
  source: string;
  partial: boolean;
}

export function discoverGenres(mediaType: MediaType): Promise<{ genres: { id: number; name: string }[] }> {
  return invokeCommand("discover_genres", { mediaType });
}

export function homeFetch(): Promise<HomeFeed> {
  return invokeCommand<HomeFeed>("home_fetch", {});
}

export function homeFetchHero(): Promise<HomeFeed> {
  return invokeCommand<HomeFeed>("home_fetch_hero", {});
}

export function catalogBrowse(catalogId: string, page = 1): Promise<CatalogPage> {
  return invokeCommand<CatalogPage>("catalog_browse", { catalogId, page });
}

export function discoverFetch(q: DiscoverQuery): Promise<DiscoverPage> {
  return invokeCommand<DiscoverPage>("discover_fetch", {
    mediaType: q.mediaType,
    page: q.page ?? null,
    sortBy: q.sortBy ?? null,
    genreId: q.genreId ?? null,
    yearFrom: q.yearFrom ?? null,
    yearTo: q.yearTo ?? null,
    voteAverageMin: q.voteAverageMin ?? null,
  });
}

export function discoverCloudRails(mediaType: MediaType): Promise<CatalogRow[]> {
  return invokeCommand<CatalogRow[]>("discover_cloud_rails", { mediaType });
}

export function searchQuery(
  query: string,
  page?: number | null,
  mediaFilter?: "all" | "movie" | "tv" | null,
): Promise<SearchPage> {
  return invokeCommand<SearchPage>("search_query", { query, page: page ?? null, mediaFilter: mediaFilter ?? null });
}

export function detailFetch(id: string): Promise<TitleDetail> {
  return invokeCommand<TitleDetail>("detail_fetch", { id });
}

export function detailSeasonFetch(tmdb: string, season: number): Promise<SeasonRecord> {
  return invokeCommand<SeasonRecord>("detail_season_fetch", { tmdb, season });
}

export function detailRecommendationsFetch(id: string): Promise<TitleCard[]> {
  return invokeCommand<TitleCard[]>("detail_recommendations_fetch", { id });
}
