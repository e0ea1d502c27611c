// Full screen for the player and live TV screens: entering marks the page immersive, sets the
// window full screen and then asks the display to follow the stream's frame rate; leaving
// gives the display back first, then leaves full screen and drops the mark. Leaving the screen
// gives the display back whenever it was asked to follow. Failures are logged only.
//
// In full screen the strip of controls steps aside once the user leaves it alone: after 3 s
// without a pointer movement, a key or a change of focus the strip and the pointer hide and
// the picture takes the whole window; any of them brings the strip back. A menu or slider in
// use holds the strip: while a pointer button is down (a slider being dragged) and while a
// menu opened on a select is open. The web view draws a select's menu in a popup of its own,
// which takes the page's focus while it shows and gives it back when it closes; the page
// sees nothing of a close without a choice (Escape, the same entry again, a click elsewhere)
// but that return of its focus (the button press that opened the menu is released in the
// popup, too). So the hold ends with a choice, Escape or Tab on the select, the focus leaving
// it, or the page getting its focus back from the menu; the 3 s then start again.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, setFullscreen } from "../../shared/bridge";
import { setImmersive } from "../../shared/immersive";
import { displaySyncActive, playerApi } from "./player";

export const CONTROLS_IDLE_MS = 3000;

/** The events of the page the watch reads, in the capture phase. */
export const WATCHED_EVENTS = ["pointermove", "pointerdown", "pointerup", "pointercancel", "keydown", "focusin", "focusout", "wheel", "change"] as const;

/** The events of the page's window the watch reads: the page losing its focus and getting it back. */
export const WATCHED_WINDOW_EVENTS = ["blur", "focus"] as const;

/** What the watch reads of one event. */
export interface SeenEvent {
  type: string;
  /** An element of the page (only its tag is read), or the window for "blur" and "focus". */
  target: { tagName?: string } | EventTarget | null;
  key?: string;
  screenX?: number;
  screenY?: number;
}

function isMenu(target: SeenEvent["target"]): boolean {
  return (target as { tagName?: unknown } | null)?.tagName === "SELECT";
}

export class ControlsIdle {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private idle = false;
  private pressed = false;
  private menuOpen = false;
  /** The open menu's popup has the page's focus. */
  private menuHasFocus = false;
  private lastPoint: string | null = null;

  constructor(private readonly onIdle: (idle: boolean) => void) {}

  /** Starts watching with the strip shown. */
  start(): void {
    this.show();
    this.arm();
  }

  /** Ends the watch and shows the strip again. */
  stop(): void {
    this.clear();
    this.pressed = false;
    this.endMenu();
    this.show();
  }

  seen(e: SeenEvent): void {
    const onMenu = isMenu(e.target);
    switch (e.type) {
      case "pointermove": {
        // The same place again is no movement: a layout change under a resting pointer.
        const point = `${e.screenX},${e.screenY}`;
        if (point === this.lastPoint) return;
        this.lastPoint = point;
        break;
      }
      case "pointerdown":
        this.pressed = true;
        if (onMenu) this.menuOpen = true;
        else this.endMenu();
        break;
      case "pointerup":
      case "pointercancel":
        this.pressed = false;
        break;
      case "keydown":
        if (!onMenu) break;
        if (e.key === "Escape" || e.key === "Tab") this.endMenu();
        else this.menuOpen = true;
        break;
      case "change":
        if (onMenu) this.endMenu();
        break;
      case "focusout":
        // Not a change of focus by itself: a focused control the hidden strip takes along
        // loses its focus too, and that must not bring the strip back.
        if (onMenu) this.endMenu();
        if (!this.idle) this.arm();
        return;
      case "blur": {
        // The page loses its focus: to the popup of the menu just opened, or to another window.
        // A button held down goes with it, as its release goes there.
        const wasPressed = this.pressed;
        this.pressed = false;
        if (this.menuOpen) this.menuHasFocus = true;
        else if (wasPressed) this.arm();
        return;
      }
      case "focus":
        // Back from the menu's popup, whether or not an entry was chosen: the menu has closed.
        if (!this.menuHasFocus) return;
        this.endMenu();
        break;
    }
    this.show();
    this.arm();
  }

  private endMenu(): void {
    this.menuOpen = false;
    this.menuHasFocus = false;
  }

  private show(): void {
    if (!this.idle) return;
    this.idle = false;
    this.onIdle(false);
  }

  private arm(): void {
    this.clear();
    if (this.pressed || this.menuOpen) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.idle = true;
      this.onIdle(true);
    }, CONTROLS_IDLE_MS);
  }

  private clear(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Hands the watch the page's events and its window's; answers the undoing. */
export function feedControlsIdle(watch: ControlsIdle, doc: EventTarget, win: EventTarget): () => void {
  const onEvent = (e: Event) => watch.seen(e as Event & SeenEvent);
  const capture = { capture: true };
  for (const type of WATCHED_EVENTS) doc.addEventListener(type, onEvent, capture);
  for (const type of WATCHED_WINDOW_EVENTS) win.addEventListener(type, onEvent);
  return () => {
    for (const type of WATCHED_EVENTS) doc.removeEventListener(type, onEvent, capture);
    for (const type of WATCHED_WINDOW_EVENTS) win.removeEventListener(type, onEvent);
  };
}

export interface FullscreenHooks {
  /** Runs first when entering (the player folds its track panel). */
  onEnter?: () => void;
  /** Runs last when leaving. */
  onLeft?: () => void;
}

export interface FullscreenMode {
  fullscreen: boolean;
  /** In full screen, left alone for a while: the screen hides its controls and the pointer. */
  controlsHidden: boolean;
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
  const [idle, setIdle] = useState(false);
  const hooksRef = useRef(hooks);
  hooksRef.current = hooks;

  useEffect(() => {
    const doc = globalThis.document;
    if (!fullscreen || !doc) return;
    const watch = new ControlsIdle(setIdle);
    const unwatch = feedControlsIdle(watch, doc, globalThis);
    watch.start();
    return () => {
      unwatch();
      watch.stop();
    };
  }, [fullscreen]);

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

  return { fullscreen, controlsHidden: fullscreen && idle, toggle, leaveNow };
}
