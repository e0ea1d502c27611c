// How the shown detail record changes when the user marks the movie or an episode watched:
// it leaves the watchlist and loses the progress that is now watched.

import { isResumable } from "../browse/rows";
import type { DetailRecord } from "./detailStore";

export function afterMarkedWatched(record: DetailRecord, season: number | null, episode: number | null): DetailRecord {
  const { inWatchlist: _w, watchlistId: _id, ...rest } = record;
  const out = { ...rest, inWatchlist: false } as DetailRecord;
  delete (out as Partial<DetailRecord>).watchlistId;
  if (record.type !== "series") {
    delete out.progress;
    delete out.season;
    delete out.episode;
    delete out.episodeProgress;
    return out;
  }
  const remaining = (record.episodeProgress ?? []).filter((p) => !(p.season === season && p.episode === episode));
  out.episodeProgress = remaining;
  if ((record.season ?? 1) === season && (record.episode ?? 1) === episode) {
    const next = remaining.find((p) => isResumable(p.progress));
    if (next) {
      out.progress = next.progress;
      out.season = next.season;
      out.episode = next.episode;
    } else {
      delete out.progress;
      delete out.season;
      delete out.episode;
    }
  }
  return out;
}
