// Playback start: a title becomes a player route (or the sources list when auto play is off).

import { readProfileDeviceRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { isResumable } from "../browse/rows";

export interface PlayTitle {
  id: string;
  type: "movie" | "series";
  title: string;
  tmdb?: string | null;
  imdb?: string | null;
  year?: number | null;
  poster?: string | null;
  backdrop?: string | null;
  logo?: string | null;
}

export function sourcesPath(id: string, season: number, episode: number): string {
  return `/sources/${encodeURIComponent(id)}?season=${season}&episode=${episode}`;
}

/** Whole seconds to resume at, or null: never later than 30 s before the end, omitted up to 0.5 s. */
export function resumeStartSeconds(percent: number, runtimeMinutes: number | null | undefined): number | null {
  if (!runtimeMinutes || runtimeMinutes <= 0) return null;
  const total = runtimeMinutes * 60;
  const at = Math.max(0, Math.min((percent / 100) * total, total - 30));
  return at > 0.5 ? Math.floor(at) : null;
}

/** The resume parameters of a start: resumePct and start, when the progress is resumable. */
export function resumeParams(progress: number | null | undefined, runtimeMinutes: number | null | undefined): Record<string, string> {
  if (!isResumable(progress)) return {};
  const out: Record<string, string> = { resumePct: String(Math.round(progress as number)) };
  const start = resumeStartSeconds(progress as number, runtimeMinutes);
  if (start !== null) out.start = String(start);
  return out;
}

export function playerPath(params: Record<string, string | null | undefined>): string {
  const search = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== null && v !== undefined && v !== "") search.set(k, v);
  return `/player?${search.toString()}`;
}

/** Where a Play press goes. */
export async function playbackStartPath(
  title: PlayTitle,
  season: number,
  episode: number,
  progress: number | null | undefined,
  runtimeMinutes: number | null | undefined,
): Promise<string> {
  const s = Math.max(1, season);
  const e = Math.max(1, episode);
  const prefs = await readProfileDeviceRecord(profileIdOf(currentSession()), "playback");
  if (prefs.autoPlay === false) return sourcesPath(title.id, s, e);
  return playerPath({
    early: "1",
    title: title.title,
    itemId: title.id,
    type: title.type,
    season: String(s),
    episode: String(e),
    tmdb: title.tmdb,
    imdb: title.imdb,
    year: title.year && title.year > 0 ? String(title.year) : null,
    poster: title.poster,
    backdrop: title.backdrop,
    logo: title.logo,
    ...resumeParams(progress, runtimeMinutes),
  });
}
