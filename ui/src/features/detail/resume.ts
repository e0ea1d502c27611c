// Which episode the detail screen's Play button starts and whether it resumes, the progress
// of one episode, the runtime a Play resumes against, the minutes left, and the button's label.

import type { SeasonRecord } from "../browse/catalog";
import { isResumable, type EpisodeProgress } from "../browse/rows";

export type ResumeKind = "resume" | "play" | "next" | "first_unwatched" | "first" | "movie";

export interface ResumeTarget {
  season: number;
  episode: number;
  kind: ResumeKind;
  showProgressBar: boolean;
  progress: number | null;
}

export interface ProgressFields {
  progress?: number | null;
  season?: number | null;
  episode?: number | null;
  episodeProgress?: EpisodeProgress[];
}

function known(n: unknown): n is number {
  return typeof n === "number" && Number.isFinite(n);
}

function target(season: number, episode: number, kind: ResumeKind, progress: number | null = null): ResumeTarget {
  return { season, episode, kind, showProgressBar: kind === "resume", progress };
}

export const watchedKey = (season: number, episode: number) => `${season}:${episode}`;

function episodeNumbers(season: SeasonRecord | undefined): number[] {
  return (season?.episodes ?? []).map((e) => e.episodeNumber).sort((a, b) => a - b);
}

/**
 * The resume target of a title: from the record's progress, season and episode, else those
 * the opening card passed; `watchedKeys` holds "season:episode" of watched episodes.
 */
export function resumeTarget(
  type: "movie" | "series",
  record: ProgressFields,
  navState: ProgressFields | null,
  seasons: SeasonRecord[],
  watchedKeys: ReadonlySet<string> = new Set(),
): ResumeTarget {
  const fromRecord = known(record.progress) || known(record.season);
  const source = fromRecord ? record : navState ?? {};
  const history = known(source.progress) || known(source.season);
  const progress = history ? (known(source.progress) ? source.progress : 1) : null;
  const hs = Math.max(1, known(source.season) ? source.season : 1);
  const he = Math.max(1, known(source.episode) ? source.episode : 1);

  if (type === "movie") return isResumable(progress) ? target(1, 1, "resume", progress) : target(1, 1, "movie");

  const sorted = [...seasons].sort((a, b) => a.seasonNumber - b.seasonNumber);
  if (history && isResumable(progress)) return target(hs, he, "resume", progress);
  if (history && progress === 1) return target(hs, he, "play");
  if (history && ((progress ?? 0) > 90 || watchedKeys.has(watchedKey(hs, he)))) {
    const season = sorted.find((s) => s.seasonNumber === hs);
    const numbers = episodeNumbers(season);
    const next = numbers.length === 0 ? he + 1 : numbers.find((n) => n > he);
    if (next !== undefined && (numbers.length > 0 || season)) return target(hs, next, "next");
    const later = sorted.find((s) => s.seasonNumber > hs);
    if (later) return target(later.seasonNumber, 1, "next");
  }
  for (const season of sorted) {
    const numbers = episodeNumbers(season);
    if (numbers.length === 0) {
      if (!watchedKeys.has(watchedKey(season.seasonNumber, 1))) return target(season.seasonNumber, 1, "first_unwatched");
      continue;
    }
    const first = numbers.find((n) => !watchedKeys.has(watchedKey(season.seasonNumber, n)));
    if (first !== undefined) return target(season.seasonNumber, first, "first_unwatched");
  }
  if (sorted.length > 0) return target(sorted[0].seasonNumber, episodeNumbers(sorted[0])[0] ?? 1, "first");
  return target(1, 1, "first");
}

/** The resumable progress of a movie, or of one episode of a series, or null. */
export function episodeProgressOf(
  type: "movie" | "series",
  record: ProgressFields,
  season: number,
  episode: number,
): number | null {
  if (type === "series") {
    const entry = (record.episodeProgress ?? []).find((p) => p.season === season && p.episode === episode);
    if (entry && isResumable(entry.progress)) return entry.progress;
  }
  if (!isResumable(record.progress)) return null;
  if (type === "series" && ((record.season ?? 1) !== season || (record.episode ?? 1) !== episode)) return null;
  return record.progress;
}

/**
 * The runtime a Play resumes against: for a series the chosen episode's runtime when its
 * season lists it, else the title's.
 */
export function playRuntimeOf(
  type: "movie" | "series",
  record: { runtimeMinutes?: number | null; seasons?: SeasonRecord[] | null },
  season: number,
  episode: number,
): number | null {
  const title = known(record.runtimeMinutes) && record.runtimeMinutes > 0 ? record.runtimeMinutes : null;
  if (type !== "series") return title;
  const ep = (record.seasons ?? []).find((s) => s.seasonNumber === season)?.episodes.find((e) => e.episodeNumber === episode);
  return known(ep?.runtimeMinutes) && ep.runtimeMinutes > 0 ? ep.runtimeMinutes : title;
}

/** Whole minutes left of `runtime` after `progress` percent, or null. */
export function minutesLeft(runtime: number | null | undefined, progress: number | null): number | null {
  if (!known(runtime) || runtime <= 0 || progress === null) return null;
  const left = Math.round(runtime * (1 - progress / 100));
  return left > 0 ? left : null;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "S01E02". */
export function episodeCode(season: number, episode: number): string {
  return `S${two(season)}E${two(episode)}`;
}

export function playLabel(type: "movie" | "series", resuming: boolean, season: number, episode: number): string {
  const word = resuming ? "Resume" : "Play";
  return type === "movie" ? word : `${word} ${episodeCode(season, episode)}`;
}

/** The season and episode the detail screen has chosen. */
export interface EpisodeChoice {
  season: number;
  episode: number;
}

/** The episode a season opens on when it is picked: the resume target's when the target
 * resumes in that season, else the season's first (1 when it lists none). */
export function seasonOpening(season: number, episodes: readonly number[], target: ResumeTarget | null): EpisodeChoice {
  if (target?.kind === "resume" && target.season === season) return { season, episode: target.episode };
  return { season, episode: episodes[0] ?? 1 };
}

/** The choice once its season's episodes have been fetched: it stays when the season has
 * the episode; else the resume target's episode when the target resumes in that season and
 * the season has it; else the season's first episode. */
export function fitToSeason(choice: EpisodeChoice, episodes: readonly number[], target: ResumeTarget | null): EpisodeChoice {
  if (episodes.length === 0 || episodes.includes(choice.episode)) return choice;
  const opening = seasonOpening(choice.season, episodes, target);
  return episodes.includes(opening.episode) ? opening : { season: choice.season, episode: episodes[0] };
}
