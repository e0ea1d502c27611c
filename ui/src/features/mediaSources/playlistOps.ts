// Playlist changes that take more than one command: adding (with the import listener ready
// first), role changes (with the catalogue fetched for a new media source) and forced updates.

import { errorText } from "../../shared/bridge";
import { toastError } from "../../shared/toasts";
import { ensurePlaylistImportListener, runPlaylistImport } from "../playlists/playlistImport";
import {
  playlistsCreate,
  playlistsList,
  playlistsSetRoles,
  playlistsSyncCatalog,
  type PlaylistCreateRequest,
  type PlaylistRolesRequest,
  type PlaylistRow,
} from "../playlists/playlists";

export async function createPlaylist(request: PlaylistCreateRequest): Promise<PlaylistRow> {
  await ensurePlaylistImportListener();
  return playlistsCreate(request);
}

/**
 * Changes a playlist's roles and answers the new list. A playlist just made a media source
 * whose catalogue is not on this device yet gets it fetched, and a fresh list is answered;
 * a failed fetch leaves the first list.
 */
export async function setPlaylistRoles(change: PlaylistRolesRequest): Promise<PlaylistRow[]> {
  const rows = await playlistsSetRoles(change);
  if (change.enabledAsMediaSource !== true) return rows;
  const row = rows.find((r) => r.id === change.id);
  if (!row || !row.enabledAsMediaSource || !row.isActive || row.catalogCached !== false) return rows;
  try {
    await playlistsSyncCatalog(row.id);
    return await playlistsList();
  } catch {
    return rows;
  }
}

export function forceUpdatePlaylist(id: number, full: boolean): Promise<string> {
  return runPlaylistImport(id, full ? "manual_full" : "manual_media");
}

/** What a forced update changes on the playlists screen. */
export interface ForceUpdateLines {
  /** The row's menu entry reads "Updating…". */
  updating: (id: number | null) => void;
  /** Sets the screen's error line; null clears it. */
  error: (text: string | null) => void;
}

/**
 * "Force update" of a row: the row shows it is updating and the error line is cleared before
 * the update runs (a full one for the Primary row); a failure shows in the error line and as
 * an error toast.
 */
export async function runForceUpdate(
  row: Pick<PlaylistRow, "id" | "isPrimaryLiveTv">,
  lines: ForceUpdateLines,
  update: (id: number, full: boolean) => Promise<unknown> = forceUpdatePlaylist,
): Promise<void> {
  lines.updating(row.id);
  lines.error(null);
  try {
    await update(row.id, row.isPrimaryLiveTv);
  } catch (e) {
    lines.error(errorText(e));
    toastError(errorText(e), "Force Update");
  } finally {
    lines.updating(null);
  }
}
