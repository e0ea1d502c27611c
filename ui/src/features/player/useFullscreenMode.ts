// Full screen for the player and live TV screens: entering marks the page immersive, sets the
// window full screen and then asks the display to follow the stream's frame rate; leaving
// gives the display back first, then leaves full screen and drops the mark. Failures are
// logged only.

import { useCallback, useRef, useState } from "react";
import { errorText, setFullscreen } from "../../shared/bridge";
import { playerApi } from "./player";

const IMMERSIVE = "immersive";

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

export function useFullscreenMode(hooks: FullscreenHooks = {}): FullscreenMode {
  const [fullscreen, setFs] = useState(false);
  const hooksRef = useRef(hooks);
  hooksRef.current = hooks;

  const toggle = async () => {
    try {
      if (!fullscreen) {
        document.documentElement.classList.add(IMMERSIVE);
        hooksRef.current.onEnter?.();
        await setFullscreen(true);
        setFs(true);
        await playerApi.syncDisplay(true);
      } else {
        await playerApi.syncDisplay(false);
        await setFullscreen(false);
        setFs(false);
        hooksRef.current.onLeft?.();
        document.documentElement.classList.remove(IMMERSIVE);
      }
    } catch (e) {
      console.warn("[Brivanta]", "full screen failed", errorText(e));
    }
  };

  const leaveNow = useCallback(() => {
    void setFullscreen(false).catch((e) => console.warn("[Brivanta]", "full screen failed", errorText(e)));
    document.documentElement.classList.remove(IMMERSIVE);
    setFs(false);
  }, []);

  return { fullscreen, toggle, leaveNow };
}
