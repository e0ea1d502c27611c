// The playback engine as the native side runs it, for the player's page tests: it
// numbers its loads, sends each accepted load's "loaded" before answering it, and writes its
// "brivanta://player" events with all their keys, as the property poller and the start
// watchdog do (the poller's reports always carry the track list, empty until the stream has
// opened; "loaded" and the watchdog's failure carry none).
// A subtitle add is refused, as mpv refuses it, while no stream is loaded.

import type { FakeBridge } from "../../shared/testing/fakeBridge";
import type { MpvTrack } from "./player";

/** The watchdog's text when a load shows nothing within its wait. */
export const START_FAILED = "Playback failed to start (network, format, or rejected by server). Try another source.";
/** The native answer when mpv refuses a subtitle add: an idle mpv (nothing loaded) does. */
export const SUBTITLE_REFUSED = "mpv could not add the subtitle: error running command";

const ANSWERED = [
  "player_play", "player_pause", "player_seek", "player_set_volume", "player_set_audio_delay",
  "player_set_audio_track", "player_set_subtitle_track", "player_apply_device_av", "player_apply_subtitle_style",
  "player_sync_display", "player_surface_set_bounds", "player_surface_hide",
  "player_surface_raise",
];

export interface Report {
  position?: number;
  duration?: number | null;
  buffering?: boolean;
  paused?: boolean;
  tracks?: MpvTrack[];
}

export interface EngineOptions {
  /** The reason the engine refuses a load of `url` (the load's call fails), or null. */
  refuse?: (url: string) => string | null;
  /** Loads wait for `answerLoad()` instead of being answered at once. */
  hold?: boolean;
  /** Whether mpv refuses the subtitle file of `url` although a stream is loaded. */
  refuseSubtitle?: (url: string) => boolean;
}

export function track(id: number, type: "audio" | "subtitle", lang: string | null, more: Partial<MpvTrack> = {}): MpvTrack {
  return { id, type, title: null, lang, codec: null, selected: false, forced: false, ...more };
}

export function fakeEngine(native: FakeBridge, options: EngineOptions = {}) {
  for (const cmd of ANSWERED) native.on(cmd, () => null);
  native.on("player_audio_route", () => "speakers");
  let generation = 0;
  // Whether mpv holds a stream: from an accepted load until a stop.
  let loaded = false;
  const waiting: (() => void)[] = [];
  const emit = (payload: Record<string, unknown>) => native.emit("brivanta://player", payload);
  const payload = (event: string, fields: Record<string, unknown>) => ({
    event,
    position: null,
    duration: null,
    buffering: null,
    paused: null,
    error: null,
    code: null,
    httpStatus: null,
    suggestOtherSource: null,
    tracks: null,
    generation,
    ...fields,
  });
  const accept = () => {
    generation++;
    loaded = true;
    emit(payload("loaded", { position: 0, buffering: true, paused: false }));
  };
  native.on("player_stop", () => {
    loaded = false;
    return null;
  });
  native.on("player_add_external_subtitle", ({ url }) => {
    if (!loaded || options.refuseSubtitle?.(String(url))) throw SUBTITLE_REFUSED;
    return null;
  });
  native.on("player_load", ({ url }) => {
    const reason = options.refuse?.(String(url)) ?? null;
    if (reason) throw reason;
    if (!options.hold) {
      accept();
      return null;
    }
    return new Promise<null>((answer) =>
      waiting.push(() => {
        accept();
        answer(null);
      }),
    );
  });

  /** A poller report of the current load (or of `of`, an earlier one). */
  const report = (event: "position" | "buffering" | "tracks" | "ended", fields: Report = {}, of = generation) =>
    emit({ ...payload(event, { position: 0, buffering: false, paused: false, tracks: [], ...fields }), generation: of });

  return {
    /** The number of the engine's newest accepted load. */
    generation: () => generation,
    /** Answers the oldest held load, sending its "loaded" first. */
    answerLoad() {
      const next = waiting.shift();
      if (!next) throw new Error("no load is waiting for its answer");
      next();
    },
    report,
    /** The first report of every load, ~160 ms in: nothing opened yet, also for a dead link. */
    firstReport: (of = generation) => report("position", {}, of),
    /** A stream that opened and shows its first frame. */
    plays: (position = 0.4, duration: number | null = 100, tracks: MpvTrack[] = [track(1, "audio", "eng", { selected: true })], of = generation) =>
      report("position", { position, duration, tracks }, of),
    /** The watchdog's failure: the load showed nothing. */
    startFailed: (of = generation) =>
      emit(payload("error", { buffering: false, paused: true, error: START_FAILED, code: "LOAD_FAILED", suggestOtherSource: true, generation: of })),
    /** A failure the engine reports with its own text. */
    failed: (error: string, fields: Record<string, unknown> = {}) =>
      emit(payload("error", { error, code: "LOAD_FAILED", suggestOtherSource: true, ...fields })),
    loads: () => native.callsOf("player_load").map((c) => c.args?.url),
  };
}
