// An element's width, followed for as long as the element is drawn: measured when it is drawn
// (also when a screen draws it anew, after a state without it) and whenever its size changes
// (the window, a sidebar beside it, full screen). `followWidth` does the measuring apart from
// React; `useElementWidth` gives a callback ref for the element and its width.

import { useCallback, useEffect, useState } from "react";

interface ResizeObserving {
  observe(target: Element): void;
  disconnect(): void;
}
type ObserverMaker = (onResize: () => void) => ResizeObserving | null;

const resizeObserver: ObserverMaker = (onResize) => (typeof ResizeObserver === "function" ? new ResizeObserver(onResize) : null);

/**
 * Measures `el` at once and again on each of its resizes, handing `onWidth` its width (null for a
 * width of 0, an element not laid out); answers the stop.
 */
export function followWidth(el: Element, onWidth: (width: number | null) => void, observerOf: ObserverMaker = resizeObserver): () => void {
  const measure = () => onWidth(el.clientWidth || null);
  measure();
  const observer = observerOf(measure);
  observer?.observe(el);
  return () => observer?.disconnect();
}

export interface ElementWidth<T extends Element> {
  /** The element's callback ref. */
  ref: (el: T | null) => void;
  /** The element while it is drawn. */
  element: T | null;
  /** Its width in pixels; null while it is not drawn or not measured yet. */
  width: number | null;
}

export function useElementWidth<T extends Element>(): ElementWidth<T> {
  const [seen, setSeen] = useState<{ element: T | null; width: number | null }>({ element: null, width: null });
  // The element is measured as it is handed over, so drawing it costs one render more, not two.
  const ref = useCallback(
    (el: T | null) => setSeen((s) => (el === s.element ? s : { element: el, width: el ? el.clientWidth || null : s.width })),
    [],
  );
  const { element } = seen;
  useEffect(
    () => (element ? followWidth(element, (width) => setSeen((s) => (s.width === width ? s : { ...s, width }))) : undefined),
    [element],
  );
  return { ref, element, width: seen.width };
}
