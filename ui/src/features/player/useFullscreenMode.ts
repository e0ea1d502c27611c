// Full screen for the player and live TV screens: entering marks the page immersive, sets the
// window full screen and then asks the display to follow the stream's frame rate; leaving
// gives the display back first, then leaves full screen and drops the mark. Leaving the screen
// gives the display back whenever it was asked to follow. Failures are logged only.

import { useCallback, useRef, useState } from "react";
import { errorText, setFullscreen } from "../../shared/bridge";
import { setImmersive } from "../../shared/immersive";
import { displaySyncActive, playerApi } from "./player";

export interface FullscreenHooks {
  /** Runs first when entering (the player folds its track panel). */
  onEnter?: () => void;
  /** Runs last when leaving. */
  onLeft?: () => void;
}

export interface FullscreenMode {
  fullscreen: boolean;
  toggle: () => Promise<void>;
  /** Leaves at once without waiting (the screen is going away or loses its stream). */
  leaveNow: () => void;
}

const warn = (e: unknown) => console.warn("[Brivanta]", "full screen failed", errorText(e));

/** Gives the display back when it follows a stream, then leaves full screen and the mark. */
export async function leaveFullscreenMode(): Promise<void> {
  setImmersive(false);
  if (displaySyncActive()) await playerApi.syncDisplay(false).catch(warn);
  await setFullscreen(false).catch(warn);
}

export function useFullscreenMode(hooks: FullscreenHooks = {}): FullscreenMode {
  const [fullscreen, setFs] = useState(false);
  const hooksRef = useRef(hooks);
  hooksRef.current = hooks;

  const toggle = async () => {
    try {
      if (!fullscreen) {
        setImmersive(true);
        hooksRef.current.onEnter?.();
        setFs(true);
        await setFullscreen(true);
        await playerApi.syncDisplay(true);
      } else {
        // Each step is taken even when the one before it failed, so the page never stays stuck.
        await playerApi.syncDisplay(false).catch(warn);
        await setFullscreen(false).catch(warn);
        setFs(false);
        hooksRef.current.onLeft?.();
        setImmersive(false);
      }
    } catch (e) {
      warn(e);
    }
  };

  const leaveNow = useCallback(() => {
    setFs(false);
    void leaveFullscreenMode();
  }, []);

  return { fullscreen, toggle, leaveNow };
}
