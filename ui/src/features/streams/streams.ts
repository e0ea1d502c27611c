// Wrappers of the stream, subtitle and debrid resolution commands.

import { invokeCommand } from "../../shared/bridge";

export interface StreamItemDto {
  id: string;
  name: string;
  title: string | null;
  description: string | null;
  playUrl: string | null;
  infoHash: string | null;
  fileIdx: number | null;
  fileName: string | null;
  sizeBytes: number | null;
  playable: boolean;
  needsDebrid: boolean;
  trackers: string[];
  externalUrl: string | null;
  provider: string | null;
  candidates: string[];
  headers: Record<string, string> | null;
  quality?: string | null;
}

export interface StreamGroupDto {
  kind: "ADDON" | "PLAYLIST";
  label: string;
  items: StreamItemDto[];
  error: string | null;
}

export interface SourcesResolveRequest {
  type: "movie" | "tv";
  tmdb: string | null;
  imdb: string | null;
  title: string | null;
  year: number | null;
  season: number | null;
  episode: number | null;
  trakt?: string | null;
  requestId?: string | null;
}

export interface SourcesResolveAnswer {
  groups: StreamGroupDto[];
  message: string | null;
}

export interface SubtitleItem {
  id: string;
  lang: string;
  url: string;
  label: string | null;
  title: string | null;
  provider: string | null;
}

export interface SubtitlesAnswer {
  groups: { kind: string; label: string; items: SubtitleItem[]; error: string | null }[];
  noPackages: boolean;
  message: string | null;
}

export interface LastLinkQuery {
  type: string;
  tmdb: string | null;
  imdb: string | null;
  season: number | null;
  episode: number | null;
  fingerprint: string;
}

export interface LastLinkDto {
  url: string;
  lane: "addon" | "playlist";
  provider: string | null;
  title: string | null;
  id: string | null;
  candidates: string[];
  headers: Record<string, string> | null;
}

export type LastLinkPut = LastLinkQuery & {
  url: string;
  headers: Record<string, string> | null;
  candidates: string[];
  provider: string | null;
  lane: "addon" | "playlist";
  title: string | null;
  id: string | null;
};

export interface DebridResolveRequest {
  infoHash: string;
  fileIdx: number | null;
  fileName: string | null;
  title: string | null;
  trackers: string[];
}

export interface DebridResolveResult {
  playUrl: string;
  resolver: string;
  fileName: string | null;
  torrentId: string | null;
  fileId: string | null;
  cached: boolean;
}

export function sourcesResolve(request: SourcesResolveRequest): Promise<SourcesResolveAnswer> {
  return invokeCommand<SourcesResolveAnswer>("sources_resolve", { request });
}

export function subtitlesResolve(request: SourcesResolveRequest): Promise<SubtitlesAnswer> {
  return invokeCommand<SubtitlesAnswer>("subtitles_resolve", { request });
}

export function playbackLastLinkGet(query: LastLinkQuery): Promise<LastLinkDto | null> {
  return invokeCommand<LastLinkDto | null>("playback_last_link_get", { query });
}

export function playbackLastLinkPut(request: LastLinkPut): Promise<unknown> {
  return invokeCommand("playback_last_link_put", { request });
}

export function debridResolve(request: DebridResolveRequest): Promise<DebridResolveResult> {
  return invokeCommand<DebridResolveResult>("debrid_resolve", { request });
}
