// Wrappers of the live TV and programme guide commands.

import { invokeCommand } from "../../shared/bridge";

export interface LiveChannelDto {
  id: string;
  name: string;
  streamId: string | number | null;
  logo: string | null;
  url: string;
  candidates: string[];
  epgChannelId: string | null;
  group: string | null;
  categoryId: string | null;
  nowPlaying: string | null;
  nextPlaying: string | null;
}

export interface LiveChannelsResult {
  channels: LiveChannelDto[];
  groups: string[];
  source: string;
  partial: boolean;
  message: string | null;
  importing: boolean;
}

export interface LiveEpgProgramDto {
  title: string;
  start: number | string;
  end: number | string;
  description: string | null;
}

// `now`, `next` and `message` are left out of the answer when there is none.
export interface LiveEpgResult {
  channelId: string;
  now?: LiveEpgProgramDto;
  next?: LiveEpgProgramDto;
  available: boolean;
  message?: string;
}

export interface LiveEpgGridRow {
  channelId: string;
  programs: LiveEpgProgramDto[];
  now: LiveEpgProgramDto | null;
  next: LiveEpgProgramDto | null;
  available: boolean;
}

export interface LiveEpgGridResult {
  rows: LiveEpgGridRow[];
  windowStart: number;
  windowEnd: number;
  partial: boolean;
  message: string | null;
}

export interface LiveOrgProjectBody {
  favoriteCategories: string[];
  favoriteChannelIds: string[];
  hiddenCategories: string[];
  hiddenChannelIds: string[];
}

export interface LiveOrgPushBody {
  playlistUrl: string;
  categories: unknown;
  channels: unknown;
  hideCategories: unknown;
  hideChannels: unknown;
}

export interface LiveOrgSnapshot extends Partial<LiveOrgProjectBody>, Partial<LiveOrgPushBody> {
  state?: "unavailable" | "unknown" | "absent" | "known" | "empty";
  /** In a projection's answer: the entries left out because the playlist no longer holds them. */
  leftOut?: Partial<LiveOrgProjectBody>;
}

export function liveLogoTrace(line: string): Promise<void> {
  return invokeCommand("live_logo_trace", { line });
}

export function liveChannels(): Promise<LiveChannelsResult> {
  return invokeCommand<LiveChannelsResult>("live_channels", {});
}

export function liveEpg(channelId: string): Promise<LiveEpgResult> {
  return invokeCommand<LiveEpgResult>("live_epg", { channelId });
}

export function liveEpgGrid(channelIds: string[]): Promise<LiveEpgGridResult> {
  return invokeCommand<LiveEpgGridResult>("live_epg_grid", { channelIds });
}

export function playlistsPullLiveOrg(): Promise<LiveOrgSnapshot> {
  return invokeCommand<LiveOrgSnapshot>("playlists_pull_live_org", {});
}

export function playlistsProjectLiveOrg(org: LiveOrgProjectBody): Promise<LiveOrgSnapshot> {
  return invokeCommand<LiveOrgSnapshot>("playlists_project_live_org", { org });
}

export function playlistsPushLiveOrg(org: LiveOrgPushBody): Promise<unknown> {
  return invokeCommand("playlists_push_live_org", { org });
}
