// The playback engine on a page test's fake bridge: it answers the player commands, numbers
// its loads as the native side does (each load's "loaded" event comes before its answer) and
// reports in the engine's own event shape, every field present.

import type { FakeBridge } from "../../shared/testing/fakeBridge";

export const PLAYER_EVENT = "brivanta://player";

const QUIET_COMMANDS = [
  "player_play", "player_pause", "player_stop", "player_seek", "player_set_volume", "player_set_audio_delay",
  "player_set_audio_track", "player_set_subtitle_track", "player_apply_device_av", "player_apply_subtitle_style",
  "player_add_external_subtitle", "player_surface_set_bounds", "player_surface_hide", "player_surface_raise", "player_sync_display",
];

/** One engine event as native sends it. */
export function engineReport(event: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    event, position: null, duration: null, buffering: null, paused: null, error: null, code: null,
    httpStatus: null, suggestOtherSource: null, tracks: null, generation: null, ...fields,
  };
}

const AUDIO = { id: 1, type: "audio", title: null, lang: "eng", codec: "aac", selected: true, forced: false };

export class FakeEngine {
  /** The number of the newest load. */
  generation = 0;

  /** `refuse(url)` answers a load with a failure text, or null to take it. */
  constructor(private readonly native: FakeBridge, private readonly refuse: (url: string) => string | null = () => null) {
    for (const cmd of QUIET_COMMANDS) native.on(cmd, () => null);
    native.on("player_audio_route", () => "speakers");
    native.on("player_load", ({ url }) => {
      const reason = this.refuse(String(url));
      if (reason) throw reason;
      this.generation++;
      this.send("loaded", { position: 0, buffering: true, paused: false });
      return null;
    });
  }

  send(event: string, fields: Record<string, unknown> = {}): void {
    this.native.emit(PLAYER_EVENT, engineReport(event, { generation: this.generation, ...fields }));
  }

  /** The newest load plays at `position` of `duration` seconds. */
  plays(position: number, duration: number): void {
    this.send("position", { position, duration, buffering: false, paused: false, tracks: [AUDIO] });
  }
}
