// The rules of the playlists screen apart from React: type labels, the roles a row can take,
// the add form's requests and refusals, the guide timer's hours and where the menu opens.

import type { LocalImportAnswer, PlaylistCreateRequest, PlaylistInfo, PlaylistRow, PlaylistType, PlaylistValidateRequest } from "../playlists/playlists";

export type FormKind = "xc" | "m3u";
export type XcTab = "account" | "link";
export type M3uTab = "link" | "file";

export interface PlaylistDraft {
  name: string;
  url: string;
  username: string;
  password: string;
  makePrimary: boolean;
  vodCatalog: boolean;
}

export const FRESH_DRAFT: PlaylistDraft = { name: "", url: "", username: "", password: "", makePrimary: true, vodCatalog: false };

function clean(type: string): string {
  return type.trim().toLowerCase();
}

export function isGenericM3u(type: string): boolean {
  return clean(type) === "generic_m3u";
}

export function isLocalM3u(type: string): boolean {
  return clean(type) === "m3u_local";
}

export function playlistTypeLabel(type: string): string {
  switch (clean(type)) {
    case "m3u_local":
      return "M3U file · this device";
    case "generic_m3u":
      return "Generic M3U";
    case "vod":
      return "Xtream Codes · VOD";
    case "xc_api":
      return "Xtream Codes";
    default:
      return type;
  }
}

export function formPlaylistType(kind: FormKind): PlaylistType {
  return kind === "m3u" ? "generic_m3u" : "xc_api";
}

export interface RoleActions {
  setPrimary: boolean;
  setSecondary: boolean;
  removeSecondary: boolean;
}

export function isSecondary(row: Pick<PlaylistRow, "enabledAsMediaSource" | "isPrimaryLiveTv">): boolean {
  return row.enabledAsMediaSource && !row.isPrimaryLiveTv;
}

export function playlistRoleActions(row: Pick<PlaylistRow, "enabledAsMediaSource" | "isPrimaryLiveTv">): RoleActions {
  const secondary = isSecondary(row);
  return { setPrimary: !row.isPrimaryLiveTv, setSecondary: !row.isPrimaryLiveTv && !secondary, removeSecondary: secondary };
}

/** Whether a row offers "Force update" and "Guide timer". */
export function canUpdate(row: PlaylistRow): boolean {
  return row.isActive && !isLocalM3u(row.playlistType) && (row.isPrimaryLiveTv || row.enabledAsMediaSource);
}

export function mediaSourceCount(rows: readonly PlaylistRow[]): number {
  return rows.filter((r) => r.enabledAsMediaSource && r.isActive).length;
}

function roleSuffix(row: Pick<PlaylistRow, "enabledAsMediaSource" | "isPrimaryLiveTv">): string {
  if (row.isPrimaryLiveTv) return " · Primary";
  return row.enabledAsMediaSource ? " · Secondary" : "";
}

export function roleBadge(row: PlaylistRow): string | null {
  if (row.isPrimaryLiveTv) return "Primary";
  return row.enabledAsMediaSource ? "Secondary" : null;
}

export function playlistRowLine(row: PlaylistRow): string {
  const direct = isGenericM3u(row.playlistType) || isLocalM3u(row.playlistType);
  const catalog = direct ? " · direct URLs" : row.catalogCached === true ? " · catalog cached" : " · catalog not cached";
  return `${playlistTypeLabel(row.playlistType)}${roleSuffix(row)}${row.isActive ? "" : " · inactive"}${catalog}`;
}

export function detailsLine(info: Pick<PlaylistInfo, "playlistType" | "isPrimaryLiveTv" | "enabledAsMediaSource" | "baseUrlHint">): string {
  return `${playlistTypeLabel(info.playlistType)}${roleSuffix(info)}${info.baseUrlHint ? ` · ${info.baseUrlHint}` : ""}`;
}

export function detailsItems(info: PlaylistInfo): string[] {
  const v = (value: unknown) => (value === null || value === undefined || value === "" ? "—" : String(value));
  const items = [
    `Status: ${v(info.status)}`,
    `Expiration: ${v(info.expDateLabel)}`,
    `Max connections: ${v(info.maxConnections)}`,
    `Formats: ${info.allowedOutputFormats?.length ? info.allowedOutputFormats.join(", ") : "—"}`,
    `Timezone: ${v(info.timezone)}`,
  ];
  if (info.detail) items.push(info.detail);
  return items;
}

/** Login fields go along only on the Xtream account tab. */
function usesLogin(kind: FormKind, xcTab: XcTab): boolean {
  return kind === "xc" && xcTab === "account";
}

/** The check request: the login as typed. */
export function validateRequestOf(draft: PlaylistDraft, kind: FormKind, xcTab: XcTab): PlaylistValidateRequest {
  const login = usesLogin(kind, xcTab);
  return {
    playlistType: formPlaylistType(kind),
    url: draft.url.trim(),
    username: login ? draft.username : null,
    password: login ? draft.password : null,
  };
}

/** The add request, or the refusal text when the form is not complete. */
export function createRequestOf(draft: PlaylistDraft, kind: FormKind, xcTab: XcTab): { request: PlaylistCreateRequest } | { refused: string } {
  const url = draft.url.trim();
  if (!url) return { refused: "URL is required" };
  const login = usesLogin(kind, xcTab);
  if (login && (!draft.username.trim() || !draft.password.trim())) return { refused: "Xtream needs a server URL, username, and password" };
  return {
    request: {
      playlistType: formPlaylistType(kind),
      url,
      username: login ? draft.username.trim() : null,
      password: login ? draft.password.trim() : null,
      name: draft.name.trim() || null,
      makePrimary: draft.makePrimary,
      vodCatalog: login ? draft.vodCatalog : false,
    },
  };
}

export function validationOf(answer: { ok: boolean; detail: string | null; baseUrlHint: string | null; error: string | null }): { ok: boolean; line: string } {
  if (!answer.ok) return { ok: false, line: answer.error || "Validate failed" };
  const parts = [answer.detail, answer.baseUrlHint].filter((p): p is string => !!p);
  return { ok: true, line: parts.length ? parts.join(" · ") : "OK" };
}

export function addedLine(row: PlaylistRow): string {
  return `Added “${row.name}”${row.isPrimaryLiveTv ? " · Primary" : " · Secondary"} — watch progress toast below`;
}

export function importedLine(answer: LocalImportAnswer): string {
  return `Saved “${answer.name || "Playlist"}” · ${answer.entryCount} entries · ${answer.dropped} skipped`;
}

export const DEFAULT_GUIDE_HOURS = 24;

/** The hours field as stored: blank or not a number is 24; whole hours within 0..168. */
export function guideHoursOf(text: string): number {
  if (!text.trim()) return DEFAULT_GUIDE_HOURS;
  const n = Number(text);
  if (!Number.isFinite(n)) return DEFAULT_GUIDE_HOURS;
  return Math.min(168, Math.max(0, Math.trunc(n)));
}

/**
 * What the hours field holds and shows for what was typed. A number field reads a number
 * half typed ("-" on the way to "-3") as empty and marks it a bad input: that entry holds 24
 * but shows nothing of its own, so the field keeps the typed sign for the next key.
 */
export function guideHoursEntry(value: string, halfTyped: boolean): { hours: number; text: string } {
  const hours = guideHoursOf(value);
  return { hours, text: halfTyped ? "" : String(hours) };
}

export function guideTimerSavedText(hours: number): string {
  return hours <= 0
    ? "Saved. Automatic EPG refresh is off. Use Force update when you want a full refresh."
    : `Saved ${hours}h. Only the programme guide refreshes on this timer.`;
}

export interface Rect {
  top: number;
  bottom: number;
  right: number;
}

/** Where the action menu opens: above the button when only there is room, else below. */
export function menuPlacement(button: Rect, menuHeight: number, viewport: { width: number; height: number }): { top: number; right: number } {
  const below = viewport.height - button.bottom;
  const above = button.top;
  const up = below < menuHeight + 12 && above > menuHeight + 12;
  const top = Math.max(8, up ? button.top - menuHeight - 6 : button.bottom + 6);
  return { top, right: Math.max(8, viewport.width - button.right) };
}
