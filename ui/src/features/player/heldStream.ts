// The stream the controller still holds when a player screen opens. The controller outlives
// its screens: a title left paused under the home screen's now-playing bar is still loaded
// when the user presses Play on another. Only a return to that stream, or a route for the very
// url still playing, carries it on. Any other held stream is stopped, and until the stop has
// reached the state the screen reads a stopped state in its place, so that the new title's
// progress posts, wait plate, texts and resume step never see the old stream.

import { useEffect, useMemo, useState } from "react";
import { playerController } from "./controller";
import { INITIAL_STATE, type ControllerState } from "./controllerState";
import type { PlayerParams } from "./playerRoute";
import { urlDigest } from "./urlHash";
import { useControllerState } from "./useControllerState";

export type HeldStream = "none" | "own" | "other";

/** Whether the stream `s` holds is the route's own to carry on, another title's, or none. */
export function heldStreamOf(s: ControllerState, p: Pick<PlayerParams, "url" | "resume">): HeldStream {
  if (!s.url) return "none";
  if (p.resume && urlDigest(s.url) === p.resume && !s.ended) return "own";
  if (p.url && s.url === p.url && !s.ended && !s.error && !s.isLive) return "own";
  return "other";
}

/** What a stopped controller shows: no stream, the sound settings kept. */
export function stoppedState(s: ControllerState): ControllerState {
  return { ...INITIAL_STATE, volume: s.volume, muted: s.muted, audioDelay: s.audioDelay };
}

/**
 * The controller's state for a player screen opened with `params` (read as it opens), and
 * whether the screen carries on the stream it found.
 */
export function useHeldStream(params: Pick<PlayerParams, "url" | "resume">): { state: ControllerState; carriesOn: boolean } {
  const controller = playerController();
  const state = useControllerState();
  const [held] = useState(() => {
    const s = controller.getState();
    return { state: s, kind: heldStreamOf(s, params) };
  });
  const stopped = useMemo(() => stoppedState(held.state), [held]);
  useEffect(() => {
    if (held.kind === "other") void controller.stop();
  }, [controller, held]);
  return { state: held.kind === "other" && state === held.state ? stopped : state, carriesOn: held.kind === "own" };
}
