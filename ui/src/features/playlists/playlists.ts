// Wrappers of the IPTV source, import, playlist management and on-demand catalogue commands.

import { invokeCommand } from "../../shared/bridge";

export type PlaylistType = "xc_api" | "generic_m3u";
export type ImportMode = "auto" | "manual_full" | "manual_media";
export type VodKind = "movie" | "series";

export interface PlaylistRow {
  id: number;
  name: string;
  playlistType: string;
  isActive: boolean;
  isPrimaryLiveTv: boolean;
  enabledAsMediaSource: boolean;
  [field: string]: unknown;
}

export interface PlaylistInfo {
  name: string;
  playlistType: string;
  isPrimaryLiveTv: boolean;
  enabledAsMediaSource: boolean;
  baseUrlHint: string | null;
  status: string | null;
  expDate: string | null;
  expDateLabel: string | null;
  maxConnections: number | null;
  allowedOutputFormats: string[];
  timezone: string | null;
  detail: string | null;
  error: string | null;
}

export interface PlaylistImportProgress {
  jobId: string;
  playlistId: number;
  name: string;
  mode: string;
  stage: string;
  detail: string | null;
  percent: number | null;
  done: boolean;
  ok?: boolean;
  error?: string | null;
  epgFailed?: boolean;
}

export interface PlaylistValidateRequest {
  playlistType: PlaylistType;
  url: string;
  username: string | null;
  password: string | null;
}

export interface PlaylistCreateRequest extends PlaylistValidateRequest {
  /** Null lets native name the playlist. */
  name: string | null;
  makePrimary: boolean;
  vodCatalog: boolean;
}

export interface PlaylistRolesRequest {
  id: number;
  isPrimaryLiveTv?: boolean | null;
  enabledAsMediaSource?: boolean | null;
  replaceMediaSourceId?: number | null;
}

export interface LocalImportAnswer {
  ok: boolean;
  id: number | null;
  name: string | null;
  playlistType: string | null;
  entryCount: number;
  dropped: number;
  error: string | null;
}

export interface VodCategory {
  key: string;
  name: string;
  count: number;
}

export interface VodItem {
  id: string;
  name: string;
  category: string;
  tmdb: string | null;
}

export function playlistsRunImport(id: number, mode: ImportMode = "auto"): Promise<string> {
  return invokeCommand<string>("playlists_run_import", { request: { id, mode } });
}

export function playlistsInfo(id: number): Promise<PlaylistInfo> {
  return invokeCommand<PlaylistInfo>("playlists_info", { id });
}

export function playlistsGetInterval(id: number): Promise<number> {
  return invokeCommand<number>("playlists_get_interval", { id });
}

export function playlistsSetInterval(id: number, intervalHours: number): Promise<void> {
  return invokeCommand("playlists_set_interval", { id, intervalHours });
}

export function playlistsList(): Promise<PlaylistRow[]> {
  return invokeCommand<PlaylistRow[]>("playlists_list", {});
}

export function playlistsValidate(
  request: PlaylistValidateRequest,
): Promise<{ ok: boolean; detail: string | null; baseUrlHint: string | null; error: string | null }> {
  return invokeCommand("playlists_validate", { request });
}

export function playlistsCreate(request: PlaylistCreateRequest): Promise<PlaylistRow> {
  return invokeCommand<PlaylistRow>("playlists_create", { request });
}

export function playlistsImportLocal(request: { name: string | null; makePrimary: boolean }): Promise<LocalImportAnswer> {
  return invokeCommand<LocalImportAnswer>("playlists_import_local", { request });
}

export function playlistsSetRoles(request: PlaylistRolesRequest): Promise<PlaylistRow[]> {
  return invokeCommand<PlaylistRow[]>("playlists_set_roles", { request });
}

export function playlistsSyncCatalog(xcapiId: number): Promise<unknown> {
  return invokeCommand("playlists_sync_catalog", { xcapiId });
}

export function playlistsDelete(id: number): Promise<unknown> {
  return invokeCommand("playlists_delete", { id });
}

export function playlistsVodAvailable(
  kind: VodKind,
): Promise<{ available: boolean; hidden: boolean; playlistUrl: string | null }> {
  return invokeCommand("playlists_vod_available", { kind });
}

export function playlistsVodCategories(
  kind: VodKind,
): Promise<{ hidden: boolean; playlistUrl: string | null; categories: VodCategory[] }> {
  return invokeCommand("playlists_vod_categories", { kind });
}

export function playlistsVodBrowse(
  kind: VodKind,
  category?: string | null,
): Promise<{ hidden: boolean; playlistUrl: string | null; categories: VodCategory[]; items: VodItem[] }> {
  return invokeCommand("playlists_vod_browse", { kind, category: category ?? null });
}

export function playlistsVodPage(
  kind: VodKind,
  category: string,
  offset?: number | null,
  order?: "source" | "az" | null,
): Promise<{ items: VodItem[]; hasMore: boolean }> {
  return invokeCommand("playlists_vod_page", { kind, category, offset: offset ?? null, order: order ?? null });
}

export function playlistsVodPosters(kind: VodKind, ids: string[]): Promise<{ tmdb: string; poster: string }[]> {
  return invokeCommand("playlists_vod_posters", { kind, ids });
}
