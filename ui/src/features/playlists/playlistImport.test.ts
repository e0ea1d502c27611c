import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import type { PlaylistImportProgress } from "./playlists";
import {
  ensurePlaylistImportListener,
  importMessage,
  importResultMessage,
  resetPlaylistImportListener,
  runPlaylistImport,
} from "./playlistImport";
import { currentToasts, resetToasts } from "../../shared/toasts";
import { onLiveChannelsReady, onLiveEpgReady, onLivePrimaryChanged } from "../live/liveEvents";

let native: FakeBridge;

beforeEach(() => {
  native = new FakeBridge();
  vi.stubGlobal("__BRIVANTA__", native);
  resetToasts();
  resetPlaylistImportListener();
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetToasts();
});

function progress(over: Partial<PlaylistImportProgress>): PlaylistImportProgress {
  return { jobId: "j1", playlistId: 7, name: "Main", mode: "auto", stage: "QUEUED", detail: null, percent: 0, done: false, ...over };
}

describe("import messages", () => {
  it.each([
    [{ stage: "EPG", detail: " 3 of 10 " }, "EPG — 3 of 10"],
    [{ stage: "VOD_AND_SERIES", detail: "" }, "VOD & Series catalog"],
    [{ stage: "LIVE_CHANNELS", detail: null }, "Live channels"],
    [{ stage: "WARMING_UP", detail: "x" }, "WARMING_UP — x"],
  ])("%j → %s", (p, message) => {
    expect(importMessage(p)).toBe(message);
  });

  it.each([
    [{ ok: true, epgFailed: true }, "Update completed (EPG partial)"],
    [{ ok: true, epgFailed: false }, "Update completed"],
    [{ ok: false, error: "Invalid JSON from panel" }, "Invalid JSON from panel"],
    [{ ok: false, error: null }, "Update failed"],
  ])("finished %j → %s", (p, message) => {
    expect(importResultMessage(p)).toBe(message);
  });
});

describe("the import listener", () => {
  it("registers once for concurrent callers and follows a job to its end", async () => {
    await Promise.all([ensurePlaylistImportListener(), ensurePlaylistImportListener()]);
    await ensurePlaylistImportListener();
    expect(native.callsOf("plugin:event|listen")).toHaveLength(1);

    native.emit("playlist-import-progress", progress({ stage: "EPG", detail: "3 of 10", percent: 55 }));
    expect(currentToasts()).toEqual([
      expect.objectContaining({
        id: "playlist-import-j1",
        kind: "progress",
        title: "Updating “Main”",
        message: "EPG — 3 of 10",
        stage: "EPG",
        percent: 55,
      }),
    ]);
    native.emit("playlist-import-progress", progress({ done: true, ok: true, epgFailed: true, stage: "COMPLETED" }));
    expect(currentToasts()).toEqual([
      expect.objectContaining({ kind: "transient", level: "success", title: "Main", message: "Update completed (EPG partial)" }),
    ]);
  });

  it("tries again after a failed registration", async () => {
    native.on("plugin:event|listen", () => {
      throw "event.listen not allowed";
    });
    await expect(ensurePlaylistImportListener()).rejects.toBe("event.listen not allowed");
    expect(native.callbacks.size).toBe(0);
    native.on("plugin:event|listen", () => 5);
    await ensurePlaylistImportListener();
    expect(native.callsOf("plugin:event|listen")).toHaveLength(2);
  });

  it("runPlaylistImport shows a pending toast, and an error toast when the start fails", async () => {
    let release!: (v: unknown) => void;
    native.on("playlists_run_import", () => new Promise((r) => (release = r)));
    const run = runPlaylistImport(7);
    await vi.waitFor(() => expect(native.callsOf("playlists_run_import")).toHaveLength(1));
    expect(native.callsOf("playlists_run_import")[0].args).toEqual({ request: { id: 7, mode: "auto" } });
    expect(currentToasts()).toEqual([
      expect.objectContaining({ id: "playlist-import-pending-7", title: "Updating playlist…", message: "Starting…" }),
    ]);
    release("job-1");
    expect(await run).toBe("job-1");
    expect(currentToasts()).toEqual([]);

    native.on("playlists_run_import", () => {
      throw "Update already running for this playlist";
    });
    await expect(runPlaylistImport(7, "manual_full")).rejects.toBe("Update already running for this playlist");
    expect(currentToasts()).toEqual([
      expect.objectContaining({ level: "error", title: "Playlist update", message: "Update already running for this playlist" }),
    ]);
  });
});

describe("live event fan-out", () => {
  it("keeps one shell listener per event and calls the current subscribers", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = onLiveChannelsReady(a);
    onLiveChannelsReady(b);
    onLiveEpgReady(a);
    await vi.waitFor(() => expect(native.listeners.size).toBe(2));
    native.emit("live-channels-ready", { playlistId: 3 });
    stopA();
    native.emit("live-channels-ready", { playlistId: 4 });
    expect(a.mock.calls).toEqual([[{ playlistId: 3 }]]);
    expect(b.mock.calls).toEqual([[{ playlistId: 3 }], [{ playlistId: 4 }]]);
    expect(native.callsOf("plugin:event|listen").map((c) => c.args?.event)).toEqual(["live-channels-ready", "live-epg-ready"]);
  });

  it("hands the payload to every subscriber when one of them fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const failing = vi.fn(() => {
      throw new Error("list gone");
    });
    const after = vi.fn();
    const stops = [onLivePrimaryChanged(failing), onLivePrimaryChanged(after)];
    await vi.waitFor(() => expect(native.listeners.size).toBe(1));
    native.emit("live-primary-changed", { playlistId: 5, reason: "primary" });
    expect(failing).toHaveBeenCalledTimes(1);
    expect(after.mock.calls).toEqual([[{ playlistId: 5, reason: "primary" }]]);
    for (const stop of stops) stop();
    error.mockRestore();
  });
});
