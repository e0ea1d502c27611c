// The page's single listener for playlist import progress, the toasts it keeps up to date,
// and the start of an import run from the page.

import { errorText, listenEvent } from "../../shared/bridge";
import { playlistsRunImport, type ImportMode, type PlaylistImportProgress } from "./playlists";
import { finishProgressToast, PROGRESS_TIMEOUT_MS, renewProgressDeadline, startProgressToast, updateProgressToast } from "../../shared/toasts";

const STAGE_LABELS: Readonly<Record<string, string>> = {
  QUEUED: "Queued",
  LIVE_CHANNELS: "Live channels",
  STREAM_LINKS: "Stream links",
  VOD_AND_SERIES: "VOD & Series catalog",
  EPG: "EPG",
  COMPLETED: "Completed",
  FAILED: "Failed",
};

export function stageLabel(stage: string): string {
  return STAGE_LABELS[stage] ?? stage;
}

export function importToastId(jobId: string): string {
  return `playlist-import-${jobId}`;
}

/** "Label" or "Label — detail". */
export function importMessage(p: Pick<PlaylistImportProgress, "stage" | "detail">): string {
  const label = stageLabel(String(p.stage ?? ""));
  const detail = typeof p.detail === "string" ? p.detail.trim() : "";
  return detail ? `${label} — ${detail}` : label;
}

/** The closing message of a finished job. */
export function importResultMessage(p: Pick<PlaylistImportProgress, "ok" | "epgFailed" | "error">): string {
  if (p.ok) return p.epgFailed ? "Update completed (EPG partial)" : "Update completed";
  return p.error || "Update failed";
}

/** Applies one progress event to the toasts. */
export function applyImportProgress(p: PlaylistImportProgress): void {
  const id = importToastId(p.jobId);
  const message = importMessage(p);
  if (!p.done) {
    const title = `Updating “${p.name}”`;
    startProgressToast({ id, title, message, timeoutMs: PROGRESS_TIMEOUT_MS });
    // A job that still reports is not timed out: only ten minutes without a report expire it.
    renewProgressDeadline(id, PROGRESS_TIMEOUT_MS);
    const patch: { title: string; message: string; stage: string; percent?: number } = {
      title,
      message,
      stage: stageLabel(String(p.stage ?? "")),
    };
    if (typeof p.percent === "number") patch.percent = p.percent;
    updateProgressToast(id, patch);
    return;
  }
  finishProgressToast(id, { ok: p.ok === true, title: p.name, message: importResultMessage(p), timeoutMs: 3000 });
}

let registered = false;
let pending: Promise<void> | null = null;

/**
 * Registers the page's one "playlist-import-progress" listener. Concurrent callers share one
 * registration; a failed registration rejects, leaves none, and a later call tries again.
 */
export function ensurePlaylistImportListener(): Promise<void> {
  if (registered) return Promise.resolve();
  if (pending) return pending;
  pending = listenEvent<PlaylistImportProgress>("playlist-import-progress", (event) => {
    if (event.payload) applyImportProgress(event.payload);
  }).then(
    () => {
      registered = true;
      pending = null;
    },
    (e: unknown) => {
      pending = null;
      throw e;
    },
  );
  return pending;
}

/** Starts an import; the job's own toasts follow from its progress events. */
export async function runPlaylistImport(playlistId: number, mode: ImportMode = "auto"): Promise<string> {
  await ensurePlaylistImportListener();
  const pendingId = `playlist-import-pending-${playlistId}`;
  startProgressToast({ id: pendingId, title: "Updating playlist…", message: "Starting…", timeoutMs: PROGRESS_TIMEOUT_MS });
  try {
    const answer = await playlistsRunImport(playlistId, mode);
    finishProgressToast(pendingId);
    return answer;
  } catch (e) {
    finishProgressToast(pendingId, { ok: false, title: "Playlist update", message: errorText(e), timeoutMs: 3000 });
    throw e;
  }
}

/** Forgets the registration (page tests start without a listener). */
export function resetPlaylistImportListener(): void {
  registered = false;
  pending = null;
}
