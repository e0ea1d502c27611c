// What the sources screen draws: groups ranked and ordered by lane, the counts line, the
// state text of each item and the player route of a chosen item.

import type { DetailRecord } from "../detail/detailStore";
import { playerPath, resumeParams } from "./playbackStart";
import { laneOfGroup, laneOrder, rankSources, toSourceItem, type SourceItem, type SourceRules } from "./sourceRules";
import type { StreamGroupDto } from "./streams";

export interface ShownGroup {
  kind: string;
  label: string;
  lane: "playlist" | "addon";
  error: string | null;
  items: SourceItem[];
  total: number;
  playable: number;
}

const hasUrl = (i: SourceItem) => i.playable && i.url.length > 0;

export function shownGroups(groups: StreamGroupDto[], rules: SourceRules): ShownGroup[] {
  const lanes = laneOrder(rules);
  const rank = (lane: string) => {
    const at = lanes.indexOf(lane as never);
    return at < 0 ? lanes.length : at;
  };
  return groups
    .map((g, at) => {
      const lane = laneOfGroup(g.kind);
      const all = (g.items ?? []).map((dto) => toSourceItem(dto, lane, "—"));
      const items = rankSources(all, rules, () => lane);
      return { at, group: { kind: g.kind, label: g.label, lane, error: g.error, items, total: all.length, playable: all.filter(hasUrl).length } };
    })
    .filter(({ group }) => group.items.length > 0 || group.error)
    .sort((a, b) => rank(a.group.lane) - rank(b.group.lane) || a.at - b.at)
    .map(({ group }) => group);
}

export function countsLine(season: number, episode: number, groups: ShownGroup[]): string {
  const items = groups.flatMap((g) => g.items);
  const playable = items.filter(hasUrl).length;
  const debrid = items.filter((i) => i.needsDebrid && i.infoHash).length;
  const playlist = groups.filter((g) => g.lane === "playlist").flatMap((g) => g.items).filter(hasUrl).length;
  return `Target S${season}E${episode} · ${playable} playable · ${debrid} Debrid · ${playlist} Playlist`;
}

export type ItemAction = "play" | "debrid" | "browser" | "none";

export function itemAction(item: SourceItem): ItemAction {
  if (item.playable && item.url) return "play";
  if (item.needsDebrid && item.infoHash) return "debrid";
  if (item.externalUrl) return "browser";
  return "none";
}

export function itemStateText(item: SourceItem): string {
  switch (itemAction(item)) {
    case "play":
      return `${item.quality} · Play`;
    case "debrid":
      return `${item.quality && item.quality !== "—" ? item.quality : "Magnet"} · Resolve Debrid`;
    case "browser":
      return "Open in browser";
    default:
      return "Unavailable";
  }
}

export function itemKind(group: Pick<ShownGroup, "kind">, item: SourceItem, resolvedByDebrid: boolean): "PLAYLIST" | "ADDON" {
  if (resolvedByDebrid) return "ADDON";
  if (group.kind === "PLAYLIST") return "PLAYLIST";
  if (group.kind === "ADDON") return "ADDON";
  return item.id.startsWith("playlist:") ? "PLAYLIST" : "ADDON";
}

export interface PlayChoice {
  id: string;
  record: DetailRecord | null;
  item: SourceItem;
  kind: "PLAYLIST" | "ADDON";
  season: number;
  episode: number;
  /** The resumable percent for the target: progress memory first, else the record's. */
  progress: number | null;
}

export function chosenItemPath({ id, record, item, kind, season, episode, progress }: PlayChoice): string {
  const withCandidates = kind === "PLAYLIST" && item.candidates && item.candidates.length > 0;
  return playerPath({
    url: item.url,
    title: record?.title || item.name,
    itemId: id,
    sourceId: item.id,
    provider: item.provider,
    kind,
    tmdb: record?.tmdb,
    imdb: record?.imdb,
    type: record?.type,
    poster: record?.poster,
    backdrop: record?.backdrop,
    logo: record?.logo,
    season: String(season),
    episode: String(episode),
    headers: Object.keys(item.headers).length > 0 ? JSON.stringify(item.headers) : null,
    candidates: withCandidates ? JSON.stringify(item.candidates) : null,
    fmtKey: withCandidates ? item.id : null,
    ...resumeParams(progress, record?.runtimeMinutes),
  });
}

export const PAGE_SIZE = 10;

export function loadMoreText(remaining: number): string {
  return `Load more · +${Math.min(PAGE_SIZE, remaining)} (${remaining} left)`;
}
