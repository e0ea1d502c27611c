// An import that keeps reporting is never shown as timed out; ten minutes of silence are, each
// timed-out job under its own title.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { currentToasts, EXPIRED_MESSAGE, expireOverdueProgressToasts, resetToasts, toastSuccess } from "../../shared/toasts";
import type { PlaylistImportProgress } from "./playlists";
import { ensurePlaylistImportListener, resetPlaylistImportListener } from "./playlistImport";

const MINUTE = 60_000;
let native: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.UTC(2026, 0, 5, 8, 0, 0));
  native = new FakeBridge();
  vi.stubGlobal("__BRIVANTA__", native);
  resetToasts();
  resetPlaylistImportListener();
});

afterEach(() => {
  resetToasts();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function report(over: Partial<PlaylistImportProgress>): void {
  const payload: PlaylistImportProgress = {
    jobId: "j1",
    playlistId: 7,
    name: "Main",
    mode: "force",
    stage: "VOD_AND_SERIES",
    detail: null,
    percent: 40,
    done: false,
    ...over,
  };
  native.emit("playlist-import-progress", payload);
}

/** Moves the clock on and runs the toast host's expiry check. */
function after(minutes: number): string[] {
  vi.advanceTimersByTime(minutes * MINUTE);
  expireOverdueProgressToasts();
  return currentToasts().map((t) => t.message);
}

describe("an import's progress toast", () => {
  it("stays while its job reports, however long it runs, and expires ten minutes after the last report", async () => {
    await ensurePlaylistImportListener();
    report({ stage: "LIVE_CHANNELS", percent: 5 });
    expect(after(9)).toEqual(["Live channels"]);
    report({ stage: "EPG", detail: "3 of 10", percent: 80 });
    expect(after(9)).toEqual(["EPG — 3 of 10"]);
    expect(after(2)).toEqual([EXPIRED_MESSAGE]);
  });

  it("each expired job keeps its own title, also when the first expiry's toast pushes the next out", async () => {
    await ensurePlaylistImportListener();
    report({ jobId: "ja", name: "Alpha" });
    report({ jobId: "jb", name: "Beta" });
    vi.advanceTimersByTime(11 * MINUTE);
    toastSuccess("Saved");
    toastSuccess("Deleted Old List");
    report({ jobId: "jc", name: "Gamma" });

    expireOverdueProgressToasts();
    const expired = currentToasts().filter((t) => t.message === EXPIRED_MESSAGE);
    expect(expired.map((t) => t.kind === "transient" && [t.level, t.title])).toEqual([
      ["error", "Updating “Alpha”"],
      ["error", "Updating “Beta”"],
    ]);
  });
});
