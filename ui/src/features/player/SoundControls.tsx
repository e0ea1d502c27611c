// The sound controls the player screen and the live TV bar share: the audio delay and the
// volume with its mute button.

import { playerController, type ControllerState } from "./controller";

export function SoundDelayControl({ state }: { state: ControllerState }) {
  const controller = playerController();
  return (
    <span className="sound-delay" title="Shift the sound so it matches the picture. This does not seek.">
      <button type="button" className="btn" onClick={() => void controller.setAudioDelay(state.audioDelay - 0.1)}>
        Sound earlier
      </button>
      <span className="player-delay">{`Sound delay ${state.audioDelay.toFixed(1)}s`}</span>
      <button type="button" className="btn" onClick={() => void controller.setAudioDelay(state.audioDelay + 0.1)}>
        Sound later
      </button>
    </span>
  );
}

export function VolumeControls({ state }: { state: ControllerState }) {
  const controller = playerController();
  return (
    <>
      <label className="player-volume">
        Vol
        <input type="range" min={0} max={100} value={state.muted ? 0 : state.volume} onChange={(e) => void controller.setVolume(Number(e.currentTarget.value))} />
      </label>
      <button type="button" className="btn" title="Mute (M)" onClick={() => void controller.toggleMute()}>
        {state.muted ? "Unmute" : "Mute"}
      </button>
    </>
  );
}
