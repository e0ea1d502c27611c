// What the player controller shows its screens: the state record they subscribe to, the
// engine's tracks as the page reads them, and the failover attempt a status line names.

import type { PlayKind } from "../streams/sourceRules";
import type { MpvTrack, PlayerState } from "./player";

/** A track as the engine describes it (its kind under "type"). */
export type Track = MpvTrack;

export interface FailoverAttempt {
  layer: "source" | "format";
  index: number;
  total: number;
}

/** The engine's own state fields and what the controller adds to them. */
export interface ControllerState extends Pick<PlayerState, "url" | "position" | "duration" | "paused" | "buffering" | "volume" | "ended" | "error"> {
  audioDelay: number;
  muted: boolean;
  errorCode: string | null;
  suggestOtherSource: boolean;
  isLive: boolean;
  kind: PlayKind | null;
  tracks: Track[];
  timeToFirstFrameMs: number | null;
  failoverAttempt: FailoverAttempt | null;
  liveRefresh: boolean;
}

export const INITIAL_STATE: ControllerState = {
  url: null,
  position: 0,
  duration: 0,
  paused: true,
  buffering: false,
  volume: 100,
  audioDelay: 0,
  muted: false,
  ended: false,
  error: null,
  errorCode: null,
  suggestOtherSource: false,
  isLive: false,
  kind: null,
  tracks: [],
  timeToFirstFrameMs: null,
  failoverAttempt: null,
  liveRefresh: false,
};

export const LIVE_STOPPED = "The channel stopped. Press Refresh to load the stream again.";

/** Reads one engine track, whose kind the engine writes under "type". */
export function trackOf(raw: MpvTrack | Record<string, unknown>): Track {
  const t = raw as Record<string, unknown>;
  const str = (v: unknown) => (typeof v === "string" && v ? v : null);
  return {
    id: Number(t.id),
    type: String(t.type ?? ""),
    title: str(t.title),
    lang: str(t.lang),
    codec: str(t.codec),
    selected: t.selected === true,
    forced: t.forced === true,
  };
}

export const isAudio = (t: Track) => t.type === "audio";
export const isSubtitle = (t: Track) => t.type === "subtitle" || t.type === "sub";

/** The attempt shown for a place in the failover. */
export function attemptShown(sources: number, sourceIndex: number, formats: number, formatIndex: number): FailoverAttempt | null {
  if (sources > 1 && formatIndex === 0) return { layer: "source", index: sourceIndex + 1, total: sources };
  if (formats > 1) return { layer: "format", index: formatIndex + 1, total: formats };
  if (sources > 1) return { layer: "source", index: sourceIndex + 1, total: sources };
  return null;
}

/** The tracks with the one of `kind` whose id is `id` selected (none for null). */
export function withSelected(tracks: Track[], kind: (t: Track) => boolean, id: number | null): Track[] {
  return tracks.map((t) => (kind(t) ? { ...t, selected: t.id === id } : t));
}
