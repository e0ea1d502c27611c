// Windowing of long lists: a list of thousands of rows draws only the rows inside its scrolling
// viewport plus a margin, and stands in for the rest with empty space above and below, so the
// page's size and a scroll frame's cost do not grow with the list. Rows share one height (the
// stride: a row and the gap after it). `useScrollBand` follows which rows are in view;
// `rowWindow` turns that into the slice to draw; `gridColumns` gives a card grid's columns.

import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from "react";

/** The rows in view, as row indices (`last` exclusive); not limited to the list's length. */
export interface Band {
  first: number;
  last: number;
}

/** The slice of rows to draw (`end` exclusive) and the empty space standing for the others. */
export interface RowWindow {
  start: number;
  end: number;
  /** Pixels above the first drawn row. */
  before: number;
  /** Pixels below the last drawn row. */
  after: number;
}

/** The rows of `band` and `overscan` rows on either side, within the list's `count` rows. */
export function rowWindow(count: number, stride: number, band: Band, overscan: number): RowWindow {
  const start = Math.min(count, Math.max(0, band.first - overscan));
  const end = Math.min(count, Math.max(start, band.last + overscan));
  return { start, end, before: start * stride, after: (count - end) * stride };
}

/** The rows that a viewport from `top` to `bottom` (pixels from the list's top) shows. */
export function bandOf(top: number, bottom: number, stride: number): Band {
  if (stride <= 0 || bottom <= top) return { first: 0, last: 0 };
  const first = Math.max(0, Math.floor(top / stride));
  return { first, last: Math.max(first, Math.ceil(bottom / stride)) };
}

/**
 * The part of the list in view, in pixels from the list's top: the list's box cut by the box
 * of the element that scrolls it (or the window) and by the window.
 */
export function visiblePart(list: { top: number }, clip: { top: number; bottom: number }, windowHeight: number): { top: number; bottom: number } {
  const top = Math.max(0, clip.top) - list.top;
  const bottom = Math.min(clip.bottom, windowHeight) - list.top;
  return { top: Math.max(0, top), bottom: Math.max(0, bottom) };
}

/** The columns of a grid of `repeat(auto-fill, minmax(minWidth, 1fr))` with `gap` between them. */
export function gridColumns(width: number, minWidth: number, gap: number): number {
  return Math.max(1, Math.floor((width + gap) / (minWidth + gap)));
}

/** The nearest ancestor that scrolls vertically, or null for the window. */
export function scrollParentOf(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if (y === "auto" || y === "scroll" || y === "overlay") return p;
  }
  return null;
}

const sameBand = (a: Band, b: Band) => a.first === b.first && a.last === b.last;

// Measuring before paint needs a layout effect; a page rendered to text (the tests) has no layout.
export const useMeasureEffect = typeof document === "undefined" ? useEffect : useLayoutEffect;

export interface ScrollBand {
  /** The list element's ref. */
  ref: (el: HTMLElement | null) => void;
  /** The list element once drawn. */
  element: HTMLElement | null;
  band: Band;
  /** For a list that moved without a scroll (a layout change above it). */
  remeasure: () => void;
}

/**
 * The rows of the list element in view, followed through the scrolling of its scroll parent
 * (or the window) and size changes. Before the first measure the band assumes a viewport of
 * `initialHeight` pixels at the top. The state changes only when a row boundary is crossed,
 * so scrolling within a row draws nothing again.
 */
export function useScrollBand(stride: number, initialHeight = 800): ScrollBand {
  const [band, setBand] = useState<Band>(() => bandOf(0, initialHeight, stride));
  const [element, setElement] = useState<HTMLElement | null>(null);
  // The scroll parent, looked up once per list element.
  const scroller = useMemo(() => (element ? scrollParentOf(element) : null), [element]);
  const measure = useCallback(() => {
    if (!element || stride <= 0) return;
    const clip = scroller ? scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
    const part = visiblePart(element.getBoundingClientRect(), clip, window.innerHeight);
    const next = bandOf(part.top, part.bottom, stride);
    setBand((old) => (sameBand(old, next) ? old : next));
  }, [element, scroller, stride]);

  useMeasureEffect(measure);
  useEffect(() => {
    if (!element) return;
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (observer && scroller) observer.observe(scroller);
    return () => {
      target.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [element, scroller, measure]);

  return { ref: setElement, element, band, remeasure: measure };
}

/**
 * Scrolls the list's scroll parent so that row `index` of the list element shows: "center"
 * puts it in the middle, "nearest" scrolls only as far as needed.
 */
export function scrollRowIntoView(list: HTMLElement, index: number, stride: number, block: "center" | "nearest"): void {
  const parent = scrollParentOf(list);
  const listTop = list.getBoundingClientRect().top;
  const clip = parent ? parent.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  const rowTop = listTop + index * stride;
  let delta: number;
  if (block === "center") delta = rowTop + stride / 2 - (clip.top + clip.bottom) / 2;
  else if (rowTop < clip.top) delta = rowTop - clip.top;
  else if (rowTop + stride > clip.bottom) delta = rowTop + stride - clip.bottom;
  else return;
  if (parent) parent.scrollTop += delta;
  else window.scrollBy(0, delta);
}
