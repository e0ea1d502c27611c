// The audio and subtitle track choices that the player screen's track panel and the live TV
// bar both draw; choosing one goes to the player controller.

import { playerController } from "./controller";
import type { Track } from "./controllerState";
import { trackLabel } from "./playerRoute";

function TrackOptions({ tracks }: { tracks: Track[] }) {
  return (
    <>
      {tracks.map((t) => (
        <option key={t.id} value={t.id}>
          {trackLabel(t)}
        </option>
      ))}
    </>
  );
}

export function AudioSelect({ audio }: { audio: Track[] }) {
  return (
    <select value={String(audio.find((t) => t.selected)?.id ?? "")} onChange={(e) => void playerController().setAudioTrack(Number(e.currentTarget.value))}>
      <TrackOptions tracks={audio} />
    </select>
  );
}

/** The subtitle tracks after an "off" entry named `offLabel`. */
export function SubtitleSelect({ subs, offLabel }: { subs: Track[]; offLabel: string }) {
  return (
    <select
      value={String(subs.find((t) => t.selected)?.id ?? "off")}
      onChange={(e) => void playerController().setSubtitleTrack(e.currentTarget.value === "off" ? null : Number(e.currentTarget.value))}
    >
      <option value="off">{offLabel}</option>
      <TrackOptions tracks={subs} />
    </select>
  );
}
