// The episode after the one playing, by the detail screen's "next" rule.

import { detailSeasonFetch, type SeasonRecord } from "../browse/catalog";
import { loadDetail, withSeason } from "../detail/detailStore";
import { resumeTarget } from "../detail/resume";

export interface EpisodeRef {
  season: number;
  episode: number;
}

/** The next episode from the seasons known, or null. */
export function nextEpisodeOf(seasons: SeasonRecord[], season: number, episode: number): EpisodeRef | null {
  const t = resumeTarget("series", { progress: 100, season, episode }, null, seasons);
  return t.kind === "next" ? { season: t.season, episode: t.episode } : null;
}

/** Loads the title record (and the current season's episodes when missing) and answers the next episode. */
export async function findNextEpisode(itemId: string | null, tmdb: string | null, season: number, episode: number): Promise<EpisodeRef | null> {
  const id = itemId && itemId.startsWith("tmdb:") ? itemId : tmdb ? `tmdb:tv:${tmdb}` : null;
  if (!id) return null;
  const record = await loadDetail(id);
  if (!record) return null;
  let seasons = record.seasons ?? [];
  const current = seasons.find((s) => s.seasonNumber === season);
  if (record.tmdb && (!current || (current.episodes ?? []).length === 0)) {
    try {
      seasons = withSeason(seasons, await detailSeasonFetch(record.tmdb, season));
    } catch {
      // the episode list stays as the record has it
    }
  }
  return nextEpisodeOf(seasons, season, episode);
}
