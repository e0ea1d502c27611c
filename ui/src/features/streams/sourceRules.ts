// The user's source rules and what follows from them: the page form of a stream item, the
// lane of an item, the ranking and automatic choice, the rules fingerprint that goes with the
// last-link cache, the playable descriptor the player controller loads, and its request headers.

import type { PlaybackRecord } from "../../shared/prefs";
import type { StreamItemDto } from "./streams";

export type Lane = "playlist" | "addon";
export type PlayKind = "LIVE" | "PLAYLIST" | "ADDON";

export interface SourceItem {
  id: string;
  name: string;
  title: string;
  quality: string;
  url: string;
  provider: string;
  playable: boolean;
  needsDebrid: boolean;
  infoHash: string | null;
  fileIdx: number | null;
  fileName: string | null;
  trackers: string[];
  headers: Record<string, string>;
  sizeBytes?: number;
  candidates?: string[];
  externalUrl: string | null;
  lane: Lane;
}

export interface SourceRules {
  selectionMode: string;
  preferredQuality: string | null;
  filters: string[];
  removeUnmatched: boolean;
  maxFileSizeMb: number | null;
  gateOrder: Lane[];
}

const DEFAULT_LANES: Lane[] = ["playlist", "addon"];

export function rulesOf(record: Partial<PlaybackRecord>): SourceRules {
  const lanes = Array.isArray(record.gateOrder)
    ? record.gateOrder.filter((l): l is Lane => l === "playlist" || l === "addon")
    : [];
  const size = typeof record.maxFileSizeMb === "number" && record.maxFileSizeMb > 0 ? Math.round(record.maxFileSizeMb) : null;
  return {
    selectionMode: typeof record.selectionMode === "string" && record.selectionMode ? record.selectionMode : "best",
    preferredQuality: typeof record.preferredQuality === "string" && record.preferredQuality ? record.preferredQuality : null,
    filters: Array.isArray(record.filters) ? record.filters.filter((f): f is string => typeof f === "string") : [],
    removeUnmatched: record.removeUnmatched === true,
    maxFileSizeMb: size,
    gateOrder: lanes.length > 0 ? lanes : DEFAULT_LANES,
  };
}

export function laneOrder(rules: SourceRules): Lane[] {
  return rules.selectionMode === "manual" ? DEFAULT_LANES : rules.gateOrder;
}

/** Goes with every last-link read and write, so a remembered link is reused only under the same rules. */
export function rulesFingerprint(rules: SourceRules): string {
  return [
    rules.selectionMode || "best",
    rules.filters.map((f) => f.toLowerCase()).sort().join(","),
    String(rules.maxFileSizeMb ?? 0),
    rules.removeUnmatched ? "1" : "0",
    laneOrder(rules).join(">"),
    (rules.preferredQuality ?? "").toLowerCase(),
  ].join("|");
}

export function laneOfGroup(kind: string | null | undefined): Lane {
  return kind === "PLAYLIST" ? "playlist" : "addon";
}

/** The lane of an item that came without its group. */
export function laneOfLoose(id: string, provider: string | null | undefined): Lane {
  return id.startsWith("playlist:") || (provider ?? "").toLowerCase().includes("playlist") ? "playlist" : "addon";
}

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

/** Size text, else "HTTP" for a playable item, `debridWord` for a debrid item, else "—". */
export function qualityText(
  item: { sizeBytes?: number | null; playable?: boolean; needsDebrid?: boolean },
  debridWord = "Debrid",
): string {
  const size = item.sizeBytes ?? 0;
  if (size >= GIB) return `${(size / GIB).toFixed(1)} GB`;
  if (size > 0) return `${Math.round(size / MIB)} MB`;
  if (item.playable) return "HTTP";
  if (item.needsDebrid) return debridWord;
  return "—";
}

export function toSourceItem(dto: StreamItemDto, lane: Lane, debridWord = "Debrid"): SourceItem {
  const item: SourceItem = {
    id: dto.id,
    name: dto.name ?? "",
    title: dto.title ?? "",
    quality: dto.quality || qualityText(dto, debridWord),
    url: dto.playUrl ?? "",
    provider: dto.provider ?? "",
    playable: dto.playable === true,
    needsDebrid: dto.needsDebrid === true,
    infoHash: dto.infoHash ?? null,
    fileIdx: typeof dto.fileIdx === "number" ? dto.fileIdx : null,
    fileName: dto.fileName ?? null,
    trackers: Array.isArray(dto.trackers) ? dto.trackers : [],
    headers: dto.headers ?? {},
    externalUrl: dto.externalUrl ?? null,
    lane,
  };
  if ((dto.sizeBytes ?? 0) > 0) item.sizeBytes = dto.sizeBytes as number;
  if (Array.isArray(dto.candidates) && dto.candidates.length > 0) item.candidates = dto.candidates;
  return item;
}

// ---- filters and ranking --------------------------------------------------------------------

const FILTER_PATTERNS: Record<string, RegExp> = {
  "4k": /2160|4k/,
  "1080": /1080/,
  "720": /720/,
  hdr: /hdr/,
  dv: /\bdv\b|dolby vision|dovi/,
  h264: /h\.?264|x264|\bavc\b/,
  h265: /h\.?265|x265|\bhevc\b/,
  av1: /\bav1\b/,
  aac: /\baac\b/,
  dd: /dolby digital|\bac-?3|\bdd\b|\be-?ac-?3/,
  truehd: /truehd|true-hd/,
  dtshd: /dts-?hd/,
  atmos: /atmos/,
};

export function filterMatches(id: string, text: string): boolean {
  if (id === "dts") return /\bdts\b/.test(text) && !/dts-?hd|dtshd/.test(text);
  const pattern = FILTER_PATTERNS[id];
  return pattern ? pattern.test(text) : text.includes(id);
}

function itemText(item: Partial<SourceItem>): string {
  return [item.quality, item.title, item.name, item.fileName, item.provider]
    .filter((p): p is string => typeof p === "string" && p.length > 0)
    .join(" ")
    .toLowerCase();
}

function score(text: string, rules: SourceRules): number {
  if (rules.selectionMode === "manual") return 0;
  let s = 0;
  const preferred = (rules.preferredQuality ?? "").toLowerCase();
  if (preferred && text.includes(preferred)) s += 1000;
  if (/2160|4k/.test(text)) s += 400;
  else if (text.includes("1080")) s += 300;
  else if (text.includes("720")) s += 200;
  else if (text.includes("480")) s += 100;
  if (FILTER_PATTERNS.h264.test(text) || FILTER_PATTERNS.h265.test(text)) s += 40;
  return s;
}

interface Verdict {
  kept: boolean;
  matched: boolean;
  text: string;
}

/** What the rules make of one item: a playlist item is exempt from the size limit and the
 * filters; another is dropped above the limit and, with removeUnmatched, when no filter matches. */
function verdictOf(item: Partial<SourceItem>, lane: Lane, rules: SourceRules): Verdict {
  const filters = rules.filters.map((f) => f.toLowerCase());
  const limit = rules.maxFileSizeMb && rules.maxFileSizeMb > 0 ? rules.maxFileSizeMb * MIB : null;
  const text = itemText(item);
  const anyFilter = filters.some((f) => filterMatches(f, text));
  if (lane === "playlist") return { kept: true, matched: true, text };
  const oversize = limit !== null && (item.sizeBytes ?? 0) > limit;
  const unmatched = rules.removeUnmatched && filters.length > 0 && !anyFilter;
  return { kept: !oversize && !unmatched, matched: filters.length === 0 || anyFilter, text };
}

/** Orders items by the rules: drops what the size limit and filters remove, best first. */
export function rankSources<T extends Partial<SourceItem>>(items: T[], rules: SourceRules, laneOf: (item: T) => Lane): T[] {
  const lanes = laneOrder(rules);
  const ranked: { item: T; matched: boolean; laneRank: number; score: number; at: number }[] = [];
  items.forEach((item, at) => {
    const lane = laneOf(item);
    const verdict = verdictOf(item, lane, rules);
    if (!verdict.kept) return;
    const laneRank = Math.max(0, lanes.indexOf(lane));
    ranked.push({ item, matched: verdict.matched, laneRank, score: score(verdict.text, rules), at });
  });
  ranked.sort(
    (a, b) => Number(b.matched) - Number(a.matched) || a.laneRank - b.laneRank || b.score - a.score || a.at - b.at,
  );
  return ranked.map((r) => r.item);
}

/** The best item with a url; else the best magnet (debrid item with an infoHash); else none. */
export function automaticChoice(items: SourceItem[], rules: SourceRules): SourceItem | null {
  const withUrl = items.filter((i) => i.url);
  if (withUrl.length > 0) return rankSources(withUrl, rules, (i) => i.lane)[0] ?? null;
  const magnets = items.filter((i) => i.needsDebrid && i.infoHash);
  return rankSources(magnets, rules, (i) => i.lane)[0] ?? null;
}

// ---- playable descriptor and request headers -------------------------------------------------

export interface PlayableDescriptor {
  url: string;
  kind: PlayKind;
  isLive: boolean;
  title: string | null;
  startPositionSec?: number;
  candidates: string[];
  formatMemoryKey: string | null;
  headers: Record<string, string>;
}

export interface DescriptorInput {
  url: string;
  kind?: string | null;
  provider?: string | null;
  isLive?: boolean | null;
  title?: string | null;
  startPositionSec?: number | null;
  candidates?: string[] | null;
  formatMemoryKey?: string | null;
  headers?: Record<string, string> | null;
}

export function kindOf(kind: string | null | undefined, provider: string | null | undefined): PlayKind {
  if (kind === "LIVE" || kind === "PLAYLIST" || kind === "ADDON") return kind;
  const p = (provider ?? "").toLowerCase();
  return p.includes("playlist") || p.includes("xtream") || p.includes("m3u") ? "PLAYLIST" : "ADDON";
}

const VLC_AGENT = "VLC/3.0.21 LibVLC/3.0.21";
const BROWSER_AGENT =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
const STREAM_ONLY_HEADERS = ["Accept-Encoding", "Connection", "Icy-MetaData"];

/** The headers player_load gets for a stream of `kind`. */
export function requestHeaders(kind: PlayKind, url: string, own: Record<string, string> | null | undefined): Record<string, string> {
  const given = own ?? {};
  if (kind === "ADDON") return Object.keys(given).length > 0 ? { ...given } : { "User-Agent": BROWSER_AGENT };
  const base: Record<string, string> = { "User-Agent": VLC_AGENT, Accept: "*/*" };
  try {
    const origin = new URL(url).origin;
    if (origin && origin !== "null") {
      base.Referer = origin;
      base.Origin = origin;
    }
  } catch {
    // no origin headers for a URL that does not parse
  }
  if (kind === "LIVE") {
    base["Accept-Encoding"] = "identity";
    base.Connection = "Keep-Alive";
    base["Icy-MetaData"] = "1";
  }
  const headers: Record<string, string> = { ...base, ...given, "User-Agent": VLC_AGENT };
  if (kind === "PLAYLIST") {
    for (const name of Object.keys(headers)) {
      if (STREAM_ONLY_HEADERS.some((h) => h.toLowerCase() === name.toLowerCase())) delete headers[name];
    }
  }
  return headers;
}

export function playableDescriptor(input: DescriptorInput): PlayableDescriptor {
  const kind = kindOf(input.kind, input.provider);
  const isLive = typeof input.isLive === "boolean" ? input.isLive : kind === "LIVE";
  const d: PlayableDescriptor = {
    url: input.url,
    kind,
    isLive,
    title: input.title ?? null,
    candidates: (input.candidates ?? []).filter((c) => typeof c === "string" && c.trim().length > 0),
    formatMemoryKey: input.formatMemoryKey ?? null,
    headers: requestHeaders(kind, input.url, input.headers),
  };
  if (!isLive && typeof input.startPositionSec === "number" && Number.isFinite(input.startPositionSec)) {
    d.startPositionSec = input.startPositionSec;
  }
  return d;
}

// ---- source queue ----------------------------------------------------------------------------

export interface QueueEntry {
  id: string;
  url: string;
  title: string;
  provider: string;
  kind: "PLAYLIST" | "ADDON";
  headers?: Record<string, string>;
  candidates?: string[];
  fmtKey?: string;
}

export const QUEUE_LIMIT = 16;

/**
 * The queue the player fails over along: the playable items with a url that the rules keep, in
 * the order they arrived, at most 16, and always the item chosen to play (`pick`), so playback
 * starts at the choice and never walks to an item the rules removed.
 */
export function sourceQueue(items: SourceItem[], rules: SourceRules, pick: SourceItem): QueueEntry[] {
  const isPick = (i: SourceItem) => i.id === pick.id;
  const ruled = items.filter((i) => isPick(i) || (i.playable && i.url && verdictOf(i, i.lane, rules).kept));
  const listed = ruled.some(isPick) ? ruled : [...ruled, pick];
  const at = listed.findIndex(isPick);
  const queued = at < QUEUE_LIMIT ? listed.slice(0, QUEUE_LIMIT) : [...listed.slice(0, QUEUE_LIMIT - 1), listed[at]];
  return queued.map((i) => {
    const kind = i.lane === "playlist" ? "PLAYLIST" : "ADDON";
    const entry: QueueEntry = { id: i.id, url: i.url, title: i.title, provider: i.provider, kind };
    if (Object.keys(i.headers).length > 0) entry.headers = i.headers;
    if (kind === "PLAYLIST" && i.candidates && i.candidates.length > 0) {
      entry.candidates = i.candidates;
      entry.fmtKey = i.id;
    }
    return entry;
  });
}
