// The separate player window's route: the player screen, immersive, when it has a stream to
// play; else a small control panel over the controller.

import { useEffect, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { errorText, setFullscreen } from "../../shared/bridge";
import { setImmersive } from "../../shared/immersive";
import { playerController } from "./controller";
import { PlayerScreen } from "./PlayerScreen";
import { useControllerState } from "./useControllerState";
import { trackLabel } from "./playerRoute";

export function PlayerWindowScreen() {
  const [search] = useSearchParams();
  const playing = search.get("early") === "1" || Boolean(search.get("url"));
  useEffect(() => {
    if (!playing) return;
    setImmersive(true);
    return () => setImmersive(false);
  }, [playing]);
  if (playing) {
    return (
      <div className="player-window">
        <PlayerScreen />
      </div>
    );
  }
  return <PlayerPanel />;
}

function PlayerPanel() {
  const controller = playerController();
  const state = useControllerState();
  const [fullscreen, setFs] = useState(false);
  const audio = state.tracks.filter((t) => t.type === "audio");
  const subs = state.tracks.filter((t) => t.type === "subtitle" || t.type === "sub");
  const toggleFullscreen = () =>
    setFullscreen(!fullscreen).then(
      () => setFs(!fullscreen),
      (e) => console.warn("full screen failed", errorText(e)),
    );
  return (
    <div className="player-screen player-panel">
      <h1>{state.url ? "Brivanta" : "Player"}</h1>
      <div className="player-controls__row">
        <button type="button" className="btn btn--primary" onClick={() => void controller.togglePause()}>
          {state.paused ? "Play" : "Pause"}
        </button>
        <input
          type="range"
          aria-label="Seek"
          min={0}
          max={Math.max(state.duration, 1)}
          step={0.25}
          disabled={state.isLive || state.duration <= 1}
          value={state.position}
          onChange={(e) => void controller.seek(Number(e.currentTarget.value))}
        />
        <input type="range" aria-label="Volume" min={0} max={100} value={state.muted ? 0 : state.volume} onChange={(e) => void controller.setVolume(Number(e.currentTarget.value))} />
        <select aria-label="Audio" value={String(audio.find((t) => t.selected)?.id ?? "")} onChange={(e) => void controller.setAudioTrack(Number(e.currentTarget.value))}>
          {audio.map((t) => (
            <option key={t.id} value={t.id}>
              {trackLabel(t)}
            </option>
          ))}
        </select>
        <select
          aria-label="Subtitle"
          value={String(subs.find((t) => t.selected)?.id ?? "off")}
          onChange={(e) => void controller.setSubtitleTrack(e.currentTarget.value === "off" ? null : Number(e.currentTarget.value))}
        >
          <option value="off">Off</option>
          {subs.map((t) => (
            <option key={t.id} value={t.id}>
              {trackLabel(t)}
            </option>
          ))}
        </select>
        <button type="button" className="btn" onClick={() => void toggleFullscreen()}>
          {fullscreen ? "Exit fullscreen" : "Fullscreen"}
        </button>
      </div>
    </div>
  );
}
