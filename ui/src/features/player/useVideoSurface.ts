// Keeps the engine's video surface window over the screen's video area: the bounds are sent
// whenever they change (checked once per frame after a resize or scroll), the surface is
// raised every 400 ms, and while the wait plate shows it is kept hidden.

import { useEffect, type RefObject } from "react";
import { playerApi, playerSurfaceRaise } from "./player";

let activeTrackers = 0;

const quiet = (p: Promise<unknown>) => p.catch((e) => console.warn("surface command failed", e));

export interface SurfaceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function rectOf(el: Element): SurfaceRect | null {
  const r = el.getBoundingClientRect();
  if (r.width < 2 || r.height < 2) return null;
  return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
}

export function sendBounds(el: Element | null, visible: boolean): void {
  const rect = el ? rectOf(el) : null;
  if (!rect) return;
  void quiet(playerApi.surfaceSetBounds({ ...rect, width: Math.max(1, rect.width), height: Math.max(1, rect.height), visible }));
}

/** Tracks while `track` is set; hides (now and every 300 ms) while `plate` is set. */
export function useVideoSurface(area: RefObject<HTMLElement | null>, track: boolean, plate: boolean, nudge: unknown): void {
  useEffect(() => {
    if (!plate) return;
    void quiet(playerApi.surfaceHide());
    const timer = setInterval(() => void quiet(playerApi.surfaceHide()), 300);
    return () => clearInterval(timer);
  }, [plate]);

  useEffect(() => {
    const el = area.current;
    if (!track || plate || !el) return;
    activeTrackers++;
    let last = "";
    let frame = 0;
    const check = () => {
      frame = 0;
      const rect = rectOf(el);
      if (!rect) return;
      const key = `${rect.x},${rect.y},${rect.width},${rect.height}`;
      if (key === last) return;
      last = key;
      void quiet(playerApi.surfaceSetBounds({ ...rect, visible: true }));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    let node: HTMLElement | null = el;
    for (let i = 0; node && i < 7; i++, node = node.parentElement) observer?.observe(node);
    globalThis.addEventListener("resize", schedule);
    globalThis.addEventListener("scroll", schedule, true);
    check();
    const again = setTimeout(() => {
      last = "";
      check();
    }, 350);
    const raise = setInterval(() => void quiet(playerSurfaceRaise()), 400);
    return () => {
      observer?.disconnect();
      globalThis.removeEventListener("resize", schedule);
      globalThis.removeEventListener("scroll", schedule, true);
      if (frame) cancelAnimationFrame(frame);
      clearTimeout(again);
      clearInterval(raise);
      if (--activeTrackers === 0) void quiet(playerApi.surfaceHide());
    };
  }, [area, track, plate]);

  // Full screen and the track panel move the area: send at once, after two frames, 50 and 200 ms.
  useEffect(() => {
    const el = area.current;
    if (!el || !track) return;
    const send = () => (plate ? void quiet(playerApi.surfaceHide()) : sendBounds(el, true));
    send();
    const f = requestAnimationFrame(() => requestAnimationFrame(send));
    const t1 = setTimeout(send, 50);
    const t2 = setTimeout(send, 200);
    return () => {
      cancelAnimationFrame(f);
      clearTimeout(t1);
      clearTimeout(t2);
    };
    // only the nudges count here
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nudge]);
}

/**
 * Hides the surface for a load: bounds hidden, then hide, and again after 400 and 1200 ms
 * while `plateShows()` says the wait plate still covers the area. Without the plate (none
 * for the title, or faded with the first frame) a late hide would take away a picture that
 * the tracker, which sends only changed bounds, never shows again.
 */
export function hideSurfaceForLoad(el: Element | null, plateShows: () => boolean = () => false): void {
  sendBounds(el, false);
  void quiet(playerApi.surfaceHide());
  const later = () => {
    if (plateShows()) void quiet(playerApi.surfaceHide());
  };
  setTimeout(later, 400);
  setTimeout(later, 1200);
}
