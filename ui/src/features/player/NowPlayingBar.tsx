// The home screen's now-playing bar: a stream the player screen left paused on the way home
// (the playback stash) with its progress, Play / Pause, "Return" to the player and "Close".

import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { playerController } from "./controller";
import { useControllerState } from "./useControllerState";
import { inTurn } from "./inTurn";
import { nowPlayingView, playbackStash, type PlaybackStash } from "./playerRoute";

export function NowPlayingBar() {
  const navigate = useNavigate();
  const state = useControllerState();
  const [stash, setStash] = useState<PlaybackStash | null>(null);
  const [presses] = useState(inTurn);
  const view = nowPlayingView(stash, state);

  // Read after mounting: the player screen writes the stash while it unmounts, which comes after
  // this screen's first render but before its effects.
  useEffect(() => setStash(playbackStash.read()), []);

  useEffect(() => {
    if (!view.dropStash) return;
    playbackStash.remove();
    setStash(null);
  }, [view.dropStash]);

  if (!view.show || !stash) return null;
  const controller = playerController();
  return (
    <div className="now-playing" role="region" aria-label="Now playing">
      <div className="now-playing__progress">
        <div className="now-playing__done" style={{ width: `${view.fraction * 100}%` }} />
      </div>
      <span className="now-playing__title">{stash.title}</span>
      <span className="now-playing__time">{view.time}</span>
      <button type="button" className="btn btn--primary" onClick={() => void presses(() => controller.togglePause())}>
        {state.paused ? "Play" : "Pause"}
      </button>
      <button type="button" className="btn" onClick={() => navigate(stash.returnPath)}>
        Return
      </button>
      <button
        type="button"
        className="btn"
        onClick={() => {
          playbackStash.remove();
          setStash(null);
          void controller.stop();
        }}
      >
        Close
      </button>
    </div>
  );
}
