// The live TV screen's small player bar and its keys.

import { useEffect } from "react";
import { playerController, type ControllerState } from "../player/controller";
import { SoundDelayControl, VolumeControls } from "../player/SoundControls";
import { AudioSelect, SubtitleSelect } from "../player/TrackSelects";

interface BarProps {
  state: ControllerState;
  fullscreen: boolean;
  onFullscreen: () => void;
  onLeaveFullscreen: () => void;
  /** "Refresh" shows while the controller offers a live refresh of the active channel. */
  refreshOffered: boolean;
  onRefresh: () => void;
}

function typing(el: Element | null): boolean {
  if (!el) return false;
  return el.tagName === "INPUT" || el.tagName === "SELECT" || el.tagName === "TEXTAREA";
}

export function LivePlayerBar({ state, fullscreen, onFullscreen, onLeaveFullscreen, refreshOffered, onRefresh }: BarProps) {
  const controller = playerController();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (typing(document.activeElement)) return;
      const k = e.key;
      if (k === "Escape") {
        if (fullscreen) onLeaveFullscreen();
      } else if (k === "f" || k === "F") onFullscreen();
      else if (k === "m" || k === "M") void controller.toggleMute();
      else if (k === "[") void controller.cycleAudioTrack(-1);
      else if (k === "]") void controller.cycleAudioTrack(1);
      else if (k === "c") void controller.cycleSubtitleTrack(1);
      else if (k === "C") void controller.cycleSubtitleTrack(-1);
      else if (k === "v" || k === "V") void controller.toggleSubtitleVisibility();
      else return;
      e.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  });

  const audio = state.tracks.filter((t) => t.type === "audio");
  const subs = state.tracks.filter((t) => t.type === "subtitle" || t.type === "sub");
  return (
    <div className="live-player-bar">
      <span className="badge badge--live">Live</span>
      {refreshOffered && (
        <button type="button" className="btn" onClick={onRefresh}>
          Refresh
        </button>
      )}
      <button type="button" className="btn" title="Fullscreen (F)" onClick={onFullscreen}>
        {fullscreen ? "Exit fullscreen" : "Fullscreen"}
      </button>
      <SoundDelayControl state={state} />
      {audio.length >= 2 && (
        <label title="[ and ] change audio">
          Audio
          <AudioSelect audio={audio} />
        </label>
      )}
      {subs.length > 0 && (
        <label title="C and V change subtitles">
          Sub
          <SubtitleSelect subs={subs} offLabel="Off" />
        </label>
      )}
      <VolumeControls state={state} />
    </div>
  );
}
