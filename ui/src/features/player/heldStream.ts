// The stream the controller still holds when a player screen opens, and whenever the open
// screen's title, season or episode changes (Next, an episode's end, Back, Forward, a link):
// the screen stays mounted across player routes, and the controller outlives its screens, so
// a title left paused under the home screen's now-playing bar, or the episode the screen
// played a moment ago, is still loaded. Only a return to that stream, or a route for the very
// url still playing, carries it on. Any other held stream is stopped, and until the stop has
// reached the state the screen reads a stopped state in its place, so that the new title's
// progress posts, last link, wait plate, texts and resume step never see the old stream.
//
// The stream held under the now-playing bar belongs to the profile that left it there: a
// change of profile, or a sign-out, stops it and drops its stash.

import { useLayoutEffect, useMemo, useState } from "react";
import { onProfileChange } from "../../shared/session";
import { playerController } from "./controller";
import { INITIAL_STATE, type ControllerState } from "./controllerState";
import { playbackStash, type PlayerParams } from "./playerRoute";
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

interface Held {
  /** The title the screen showed when it found the stream. */
  title: string;
  kind: HeldStream;
  /** The url of the stream found (null for none). */
  url: string | null;
  /** What the screen reads until the other title's stream is seen gone. */
  stopped: ControllerState;
  /** The other title's stream has left the state (stopped or replaced). */
  gone: boolean;
}

function heldFor(title: string, s: ControllerState, params: Pick<PlayerParams, "url" | "resume">): Held {
  const kind = heldStreamOf(s, params);
  return { title, kind, url: s.url, stopped: stoppedState(s), gone: kind !== "other" };
}

/**
 * The controller's state for a player screen showing `title` with `params` (read when the
 * screen opens and again when `title` changes), and whether the screen carries on the stream
 * it found for this title.
 */
export function useHeldStream(title: string, params: Pick<PlayerParams, "url" | "resume">): { state: ControllerState; carriesOn: boolean } {
  const controller = playerController();
  const state = useControllerState();
  const [found, setHeld] = useState(() => heldFor(title, controller.getState(), params));
  let held = found;
  // Another title: the stream is looked at again as this render draws it.
  if (held.title !== title) {
    held = heldFor(title, controller.getState(), params);
    setHeld(held);
  }
  // The stop has reached the state (or a load replaced the stream): the state is the screen's own.
  if (!held.gone && state.url !== held.url) {
    held = { ...held, gone: true };
    setHeld(held);
  }
  const kind = held.kind;
  const heldUrl = held.url;
  // Stopped before any effect of the new title reads the state or the engine reports again.
  useLayoutEffect(() => {
    if (kind === "other" && controller.getState().url === heldUrl) void controller.stop();
  }, [controller, held.title, kind, heldUrl]);
  const shown = useMemo(() => (held.gone ? state : held.stopped), [held, state]);
  return { state: shown, carriesOn: kind === "own" };
}

// A change of profile or a sign-out: the stream waiting under the now-playing bar is not the
// next profile's to see, resume or post progress for.
onProfileChange(() => {
  if (!playbackStash.read()) return;
  playbackStash.remove();
  void playerController().stop();
});
