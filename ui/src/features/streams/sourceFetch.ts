// The simple source fetch: every group of a title at once (sources screen, and the player's
// switch list when it did not run the early lookup).

import { isMockMode, sampleSourceGroup } from "../../shared/dataMode";
import { loadDetail, type DetailRecord } from "../detail/detailStore";
import { resumeTarget } from "../detail/resume";
import { laneOfGroup, toSourceItem, type SourceItem } from "./sourceRules";
import { sourcesResolve, type StreamGroupDto } from "./streams";

export interface FetchedSources {
  groups: StreamGroupDto[];
  items: SourceItem[];
  message: string | null;
  season: number;
  episode: number;
}

/** "movie" or "tv" and the TMDB number from a title id such as "tmdb:tv:123" or "123". */
export function idParts(id: string): { type: "movie" | "tv"; tmdb: string | null } {
  const m = /^tmdb:([a-z]+):(\d+)$/i.exec(id.trim());
  if (m) return { type: m[1] === "tv" || m[1] === "series" ? "tv" : "movie", tmdb: m[2] };
  if (/^\d+$/.test(id.trim())) return { type: "movie", tmdb: id.trim() };
  return { type: "movie", tmdb: null };
}

export function itemsOfGroups(groups: StreamGroupDto[], debridWord = "Debrid"): SourceItem[] {
  return groups.flatMap((g) => (g.items ?? []).map((dto) => toSourceItem(dto, laneOfGroup(g.kind), debridWord)));
}

export async function fetchSources(
  id: string,
  record: DetailRecord | null,
  season?: number | null,
  episode?: number | null,
  debridWord = "Debrid",
): Promise<FetchedSources> {
  if (isMockMode()) {
    const groups = [sampleSourceGroup(id)];
    return { groups, items: itemsOfGroups(groups, debridWord), message: null, season: 1, episode: 1 };
  }
  const title = record ?? (await loadDetail(id));
  const parts = idParts(id);
  const type = title ? (title.type === "series" ? "tv" : "movie") : parts.type;
  const fallback = title ? resumeTarget(title.type, title, null, []) : { season: 1, episode: 1 };
  const s = season && season > 0 ? season : fallback.season;
  const e = episode && episode > 0 ? episode : fallback.episode;
  const answer = await sourcesResolve({
    type,
    tmdb: title?.tmdb ?? parts.tmdb,
    imdb: title?.imdb ?? null,
    title: title?.title ?? null,
    year: title?.year ?? null,
    season: s,
    episode: e,
  });
  const groups = answer.groups ?? [];
  return { groups, items: itemsOfGroups(groups, debridWord), message: answer.message ?? null, season: s, episode: e };
}
