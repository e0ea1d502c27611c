// Where the browsing screens take their data from: "api" (the native commands, always the
// start value) or "mock" (the sample catalogue below, for the Lab and debugging). The mode
// lives in memory only, so a reload is back on "api".

import type { CatalogRow, TitleCard } from "../features/browse/catalog";
import type { LiveChannelDto, LiveEpgGridResult, LiveEpgResult } from "../features/live/live";
import type { StreamGroupDto, StreamItemDto } from "../features/streams/streams";

export type DataMode = "api" | "mock";

let mode: DataMode = "api";

export function dataMode(): DataMode {
  return mode;
}

export function setDataMode(next: DataMode): void {
  mode = next === "mock" ? "mock" : "api";
}

export function isMockMode(): boolean {
  return mode === "mock";
}

// ---- sample catalogue ----------------------------------------------------------------------

/** Public test media: a progressive MP4 file, an HLS on-demand stream and two live HLS streams. */
export const SAMPLE_MEDIA = {
  mp4: "https://commondatastorage.googleapis.com/gtv-videos-bucket/sample/BigBuckBunny.mp4",
  hlsVod: "https://test-streams.mux.dev/x36xhzz/x36xhzz.m3u8",
  hlsLive1: "https://cph-p2p-msl.akamaized.net/hls/live/2000341/test/master.m3u8",
  hlsLive2: "https://moctobpltc-i.akamaihd.net/hls/live/571329/eight/playlist.m3u8",
} as const;

/** An address that answers nothing, for the failure path. */
export const SAMPLE_DEAD_URL = "http://127.0.0.1:9/brivanta-sample-missing.mp4";

const SAMPLE_POSTERS = Array.from({ length: 8 }, (_, i) => `/sample/poster-${i + 1}.png`);

const SAMPLE_OVERVIEW = "Brivanta Windows spike catalog item. Used to validate Home → Detail → Sources → Play.";

export type SampleKind = "movie" | "series";

export function sampleItem(n: number, kind: SampleKind): TitleCard {
  return {
    id: `${kind}-${n}`,
    title: `${kind === "movie" ? "Spike Movie " : "Spike Show "}${n}`,
    poster: SAMPLE_POSTERS[n % 8],
    backdrop: null,
    year: 2018 + (n % 7),
    type: kind,
    overview: SAMPLE_OVERVIEW,
    tmdb: null,
    imdb: null,
  };
}

const SAMPLE_ROWS: [id: string, title: string, count: number, kind: SampleKind, start: number][] = [
  ["system:continue_watching", "Continue Watching", 8, "series", 11],
  ["provider:trending_movie", "Trending Movies", 10, "movie", 1],
  ["provider:trending_tv", "Hot TV Shows", 10, "series", 41],
  ["provider:now_playing", "In Theaters", 8, "movie", 21],
  ["provider:airing_today", "New Episodes", 8, "series", 51],
  ["provider:top_rated_movie", "Hall of Fame", 8, "movie", 31],
  ["provider:top_rated_tv", "Best of TV", 8, "series", 61],
];

export function sampleHomeRows(): CatalogRow[] {
  return SAMPLE_ROWS.map(([id, title, count, kind, start]) => ({
    id,
    title,
    items: Array.from({ length: count }, (_, i) => sampleItem(start + i, kind)),
  }));
}

function sampleSource(
  titleId: string,
  n: number,
  name: string,
  quality: string,
  provider: string,
  url: string,
): StreamItemDto {
  return {
    id: `${titleId}-src-${n}`,
    name,
    title: name,
    description: null,
    playUrl: url,
    infoHash: null,
    fileIdx: null,
    fileName: null,
    sizeBytes: null,
    playable: true,
    needsDebrid: false,
    trackers: [],
    externalUrl: null,
    provider,
    candidates: [],
    headers: null,
    quality,
  };
}

/** The three sample sources of a title, as one add-on group. */
export function sampleSourceGroup(titleId: string): StreamGroupDto {
  return {
    kind: "ADDON",
    label: "Mock",
    error: null,
    items: [
      sampleSource(titleId, 1, "Big Buck Bunny (MP4 1080p)", "1080p", "Spike CDN", SAMPLE_MEDIA.mp4),
      sampleSource(titleId, 2, "Mux Test Stream (HLS VOD)", "adaptive", "Mux", SAMPLE_MEDIA.hlsVod),
      sampleSource(titleId, 3, "Dead URL (error path)", "720p", "Negative test", SAMPLE_DEAD_URL),
    ],
  };
}

const SAMPLE_CHANNEL_URLS = [SAMPLE_MEDIA.hlsLive1, SAMPLE_MEDIA.hlsLive2, SAMPLE_MEDIA.hlsVod, SAMPLE_MEDIA.mp4];

export function sampleChannels(): LiveChannelDto[] {
  return Array.from({ length: 8 }, (_, i) => ({
    id: `ch-${i + 1}`,
    name: `Sample Channel ${i + 1}`,
    streamId: i + 1,
    logo: null,
    url: SAMPLE_CHANNEL_URLS[i % SAMPLE_CHANNEL_URLS.length],
    candidates: [],
    epgChannelId: null,
    group: i < 4 ? "Test" : "News",
    categoryId: null,
    nowPlaying: null,
    nextPlaying: null,
  }));
}

export function sampleLiveEpg(channelId: string): LiveEpgResult {
  return { channelId, available: false, message: "No EPG available" };
}

export function sampleEpgGrid(channelIds: string[], nowSec = Math.floor(Date.now() / 1000)): LiveEpgGridResult {
  return {
    rows: channelIds.map((channelId) => ({ channelId, programs: [], now: null, next: null, available: false })),
    windowStart: nowSec - 1800,
    windowEnd: nowSec + 9000,
    partial: true,
    message: "No EPG in mock mode",
  };
}

function after<T>(ms: number, value: () => T): Promise<T> {
  return new Promise((resolve) => setTimeout(() => resolve(value()), ms));
}

/** The sample home rows, answered after 120 ms as the home lookup would. */
export function loadSampleHomeRows(): Promise<CatalogRow[]> {
  return after(120, sampleHomeRows);
}

/** The sample channels, answered after 60 ms as the channel lookup would. */
export function loadSampleChannels(): Promise<LiveChannelDto[]> {
  return after(60, sampleChannels);
}
