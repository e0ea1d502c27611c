// Wrappers of the playback engine commands, gathered in `playerApi` for the player controller.

import { invokeCommand } from "../../shared/bridge";

export interface MpvTrack {
  id: number;
  /** The key the engine writes: "audio" or "subtitle". */
  type: string;
  title: string | null;
  lang: string | null;
  codec: string | null;
  selected: boolean;
  forced: boolean;
}

export interface PlayerState {
  url: string | null;
  position: number;
  duration: number;
  paused: boolean;
  buffering: boolean;
  volume: number;
  ended: boolean;
  error: string | null;
  engine: string;
}

export interface PlayerEventPayload {
  event: "position" | "buffering" | "tracks" | "ended" | "loaded" | "error";
  position?: number | null;
  duration?: number | null;
  buffering?: boolean | null;
  paused?: boolean | null;
  error?: string | null;
  code?: string | null;
  httpStatus?: number | null;
  suggestOtherSource?: boolean | null;
  tracks?: MpvTrack[] | null;
  /** The engine's number of the load the event describes. */
  generation?: number | null;
}

export interface SurfaceStatus {
  embedded: boolean;
  externalFallback: boolean;
  hwnd: string | null;
  visible: boolean;
}

export interface LoadArgs {
  url: string;
  headers?: Record<string, string> | null;
  isLive?: boolean;
  startPositionSec?: number | null;
  title?: string | null;
}

export interface DeviceAv {
  hwdec?: string | null;
  downmixStereo?: unknown;
  amplificationDb?: unknown;
  matchFrameRate?: unknown;
}

export interface SubtitleStyleArgs {
  font?: string | null;
  size?: number | null;
  bold?: boolean | null;
  italic?: boolean | null;
  color?: string | null;
  background?: string | null;
  verticalOffset?: number | null;
}

export interface WindowGeometry {
  title?: string | null;
  width?: number | null;
  height?: number | null;
  x?: number | null;
  y?: number | null;
  onTop?: boolean | null;
}

export interface SurfaceBounds {
  x: number;
  y: number;
  width: number;
  height: number;
  visible?: boolean | null;
}

/** The amplification the engine takes: a whole number of decibels from 0 to 5 (absent is 0). */
export function amplificationDbOf(value: unknown): number {
  const n = typeof value === "number" && Number.isFinite(value) ? Math.round(value) : 0;
  return Math.min(5, Math.max(0, n));
}

/** The argument object `player_apply_device_av` is sent with. */
export function deviceAvArgs(av: DeviceAv): Record<string, unknown> {
  return {
    hwdec: av.hwdec ?? "auto",
    downmixStereo: av.downmixStereo === true,
    amplificationDb: amplificationDbOf(av.amplificationDb),
    matchFrameRate: av.matchFrameRate === true,
  };
}

// Whether the display was last asked to follow a stream (player_sync_display with true), so
// whoever leaves full screen can give the display back.
let displaySynced = false;

export function displaySyncActive(): boolean {
  return displaySynced;
}

export const playerApi = {
  load(args: LoadArgs): Promise<void> {
    return invokeCommand("player_load", {
      url: args.url,
      headers: args.headers ?? null,
      isLive: args.isLive ?? false,
      startPositionSec: args.startPositionSec ?? null,
      title: args.title ?? null,
    });
  },
  play: (): Promise<void> => invokeCommand("player_play", {}),
  pause: (): Promise<void> => invokeCommand("player_pause", {}),
  stop: (): Promise<void> => invokeCommand("player_stop", {}),
  seek: (seconds: number): Promise<void> => invokeCommand("player_seek", { seconds }),
  setVolume: (volume: number): Promise<void> => invokeCommand("player_set_volume", { volume }),
  setAudioDelay: (seconds: number): Promise<void> => invokeCommand("player_set_audio_delay", { seconds }),
  audioRoute: (): Promise<string> => invokeCommand("player_audio_route", {}),
  setAudioTrack: (id: number): Promise<void> => invokeCommand("player_set_audio_track", { id }),
  /** null turns subtitles off. */
  setSubtitleTrack: (id: number | null): Promise<void> =>
    invokeCommand("player_set_subtitle_track", { id: id ?? null }),
  applyDeviceAv: (av: DeviceAv): Promise<void> => invokeCommand("player_apply_device_av", deviceAvArgs(av)),
  syncDisplay: (active: boolean): Promise<void> => {
    displaySynced = active;
    return invokeCommand("player_sync_display", { active });
  },
  applySubtitleStyle: (style: SubtitleStyleArgs): Promise<void> =>
    invokeCommand("player_apply_subtitle_style", { style }),
  addExternalSubtitle(url: string, title?: string | null, lang?: string | null): Promise<void> {
    return invokeCommand("player_add_external_subtitle", { url, title: title ?? null, lang: lang ?? null });
  },
  getState: (): Promise<PlayerState> => invokeCommand("player_get_state", {}),
  getTracks: (): Promise<MpvTrack[]> => invokeCommand("player_get_tracks", {}),
  configureWindow(g: WindowGeometry): Promise<void> {
    return invokeCommand("player_configure_window", {
      title: g.title ?? null,
      width: g.width ?? null,
      height: g.height ?? null,
      x: g.x ?? null,
      y: g.y ?? null,
      onTop: g.onTop ?? null,
    });
  },
  surfaceSetBounds(b: SurfaceBounds): Promise<void> {
    return invokeCommand("player_surface_set_bounds", {
      x: b.x,
      y: b.y,
      width: b.width,
      height: b.height,
      visible: b.visible ?? null,
    });
  },
  surfaceHide: (): Promise<void> => invokeCommand("player_surface_hide", {}),
  surfaceDetach: (): Promise<void> => invokeCommand("player_surface_detach", {}),
  surfaceStatus: (): Promise<SurfaceStatus> => invokeCommand("player_surface_status", {}),
};

/** Puts the video surface on top again (used outside the player controller). */
export function playerSurfaceRaise(): Promise<void> {
  return invokeCommand("player_surface_raise", {});
}
