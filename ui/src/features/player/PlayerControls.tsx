// The player's controls and keys, and its track panel.

import { useEffect, useState } from "react";
import { playerController, type ControllerState } from "./controller";
import { inTurn } from "./inTurn";
import { clockText, hintLine, type PlayerParams } from "./playerRoute";
import type { PlayerSession } from "./usePlayerSession";
import { SoundDelayControl, VolumeControls } from "./SoundControls";
import { AudioSelect, SubtitleSelect } from "./TrackSelects";

interface Props {
  params: PlayerParams;
  state: ControllerState;
  live: boolean;
  fullscreen: boolean;
  onFullscreen: () => void;
  panelOpen: boolean;
  onPanel: () => void;
  session: PlayerSession;
}

/** The keys a focused slider (the seek bar, the volume) moves itself by. */
const SLIDER_KEYS = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"];

/**
 * Whether `key` goes to the focused element rather than the player. A slider is not typed in:
 * it keeps only the keys that move it, so Space, F, Escape and the others still work after a
 * drag of the seek bar left the focus there.
 */
function typing(el: Element | null, key: string): boolean {
  if (!el) return false;
  const tag = el.tagName;
  if (tag === "INPUT" && (el as HTMLInputElement).type === "range") return SLIDER_KEYS.includes(key);
  return tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA" || (el as HTMLElement).isContentEditable === true;
}

export function PlayerControls({ params, state, live, fullscreen, onFullscreen, panelOpen, onPanel, session }: Props) {
  const controller = playerController();
  const [scrubbing, setScrubbing] = useState<number | null>(null);
  const [presses] = useState(inTurn);

  const togglePause = () =>
    presses(async () => {
      const wasPaused = controller.getState().paused;
      await controller.togglePause().catch(() => undefined);
      session.toggled(wasPaused);
    });
  const stop = async () => {
    session.stopped();
    await controller.stop();
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (typing(document.activeElement, e.key)) return;
      const k = e.key;
      if (k === "Escape" && fullscreen) onFullscreen();
      else if (k === "f" || k === "F") onFullscreen();
      else if (k === " ") void togglePause();
      else if (k === "m" || k === "M") void controller.toggleMute();
      else if (k === "[") void controller.cycleAudioTrack(-1);
      else if (k === "]") void controller.cycleAudioTrack(1);
      else if (k === "c") void controller.cycleSubtitleTrack(1);
      else if (k === "C") void controller.cycleSubtitleTrack(-1);
      else if (k === "v" || k === "V") void controller.toggleSubtitleVisibility();
      else if (!live && k === "ArrowLeft") void session.seekBy(e.shiftKey ? -30 : -10);
      else if (!live && k === "ArrowRight") void session.seekBy(e.shiftKey ? 30 : 10);
      else return;
      e.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  });

  const max = Math.max(state.duration, 1);
  const shown = scrubbing ?? session.pendingTarget ?? state.position;
  const startAt = params.start;

  return (
    <div className="player-controls">
      <div className="player-controls__row">
        <button type="button" className="btn btn--primary" onClick={() => void togglePause()}>
          {state.paused ? "Play" : "Pause"}
        </button>
        {session.showNext && (
          <button type="button" className="btn" onClick={session.goNext}>
            Next
          </button>
        )}
        <button type="button" className="btn" onClick={() => void stop()}>
          Stop
        </button>
        {live ? (
          <span className="badge badge--live">Live</span>
        ) : (
          <>
            <button type="button" className="btn" title="−10s (Shift: −30s)" onClick={(e) => void session.seekBy(e.shiftKey ? -30 : -10)}>
              −10
            </button>
            <button type="button" className="btn" title="+10s (Shift: +30s)" onClick={(e) => void session.seekBy(e.shiftKey ? 30 : 10)}>
              +10
            </button>
            <input
              className="player-scrub"
              type="range"
              aria-label="Seek"
              min={0}
              max={max}
              step={0.1}
              value={Math.min(shown, max)}
              onChange={(e) => {
                const v = Number(e.currentTarget.value);
                setScrubbing(v);
                session.scrub(v);
              }}
              onPointerUp={(e) => {
                setScrubbing(null);
                void session.commit(Number(e.currentTarget.value));
              }}
              onKeyUp={(e) => {
                if (["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End"].includes(e.key)) {
                  setScrubbing(null);
                  void session.commit(Number(e.currentTarget.value));
                }
              }}
            />
            <span className="player-time">{`${clockText(shown)} / ${clockText(state.duration)}`}</span>
          </>
        )}
      </div>
      <div className="player-controls__row">
        <SoundDelayControl state={state} />
        <VolumeControls state={state} />
        <button type="button" className="btn" onClick={onPanel}>
          {panelOpen ? "Hide tracks" : "Audio & subs"}
        </button>
        <button type="button" className="btn" onClick={onFullscreen}>
          {fullscreen ? "Exit fullscreen" : "Fullscreen"}
        </button>
      </div>
      <p className="muted player-hint">{hintLine(live, startAt)}</p>
    </div>
  );
}

/** The audio and subtitle choice, drawn while the panel is open. */
export function TrackPanel({ state }: { state: ControllerState }) {
  const audio = state.tracks.filter((t) => t.type === "audio");
  const subs = state.tracks.filter((t) => t.type === "subtitle" || t.type === "sub");
  return (
    <div className="player-tracks">
      <label>
        {audio.length > 1 ? `Audio (${audio.length})` : "Audio"}
        {audio.length === 0 ? <span className="muted"> No audio tracks yet</span> : <AudioSelect audio={audio} />}
      </label>
      <label>
        {`Subtitle (${subs.length})`}
        <SubtitleSelect subs={subs} offLabel={subs.length === 0 ? "No embedded subtitles" : "Off"} />
      </label>
    </div>
  );
}
