// A horizontal row of cards moved by a transform: arrows that move it by three quarters of
// the visible width (at least 200 px), horizontal wheel movement, a pointer drag that starts
// after 8 px and swallows the click ending it, and focused cards brought into view.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

const EDGE_PX = 4;
const MIN_STEP_PX = 200;
const DRAG_START_PX = 8;
const FOCUS_MARGIN_PX = 12;
const WHEEL_LINE_PX = 16;

export function RailScroller({ children, label }: { children: ReactNode; label?: string }) {
  const viewport = useRef<HTMLDivElement>(null);
  const track = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  const [animate, setAnimate] = useState(false);
  const [limits, setLimits] = useState({ visible: 0, max: 0 });
  const drag = useRef<{ x: number; start: number; moved: boolean } | null>(null);
  const swallowClick = useRef(false);

  const measure = useCallback(() => {
    const visible = viewport.current?.clientWidth ?? 0;
    const total = track.current?.scrollWidth ?? 0;
    const max = Math.max(0, total - visible);
    setLimits((old) => (old.visible === visible && old.max === max ? old : { visible, max }));
  }, []);

  useLayoutEffect(measure, [measure, children]);
  useEffect(() => {
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (observer && viewport.current) observer.observe(viewport.current);
    if (observer && track.current) observer.observe(track.current);
    return () => observer?.disconnect();
  }, [measure]);

  const clamp = useCallback((x: number) => Math.min(limits.max, Math.max(0, x)), [limits.max]);
  useEffect(() => setOffset((o) => clamp(o)), [clamp]);

  const moveTo = (x: number, animated: boolean) => {
    setAnimate(animated);
    setOffset(clamp(x));
  };
  const step = Math.max(limits.visible * 0.75, MIN_STEP_PX);

  useEffect(() => {
    const el = viewport.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (e.ctrlKey || e.metaKey || Math.abs(e.deltaX) <= Math.abs(e.deltaY)) return;
      const unit = e.deltaMode === 1 ? WHEEL_LINE_PX : e.deltaMode === 2 ? el.clientWidth : 1;
      e.preventDefault();
      setAnimate(false);
      setOffset((o) => Math.min(limits.max, Math.max(0, o + e.deltaX * unit)));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [limits.max]);

  return (
    <div className="rail-scroller">
      <button type="button" className="rail-scroller__arrow rail-scroller__arrow--prev" aria-label={`Previous${label ? ` ${label}` : ""}`} disabled={offset <= EDGE_PX} onClick={() => moveTo(offset - step, true)}>
        ‹
      </button>
      <div
        className="rail-scroller__viewport"
        ref={viewport}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          drag.current = { x: e.clientX, start: offset, moved: false };
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d) return;
          const dx = e.clientX - d.x;
          if (!d.moved && Math.abs(dx) < DRAG_START_PX) return;
          if (!d.moved) {
            d.moved = true;
            viewport.current?.setPointerCapture?.(e.pointerId);
          }
          moveTo(d.start - dx, false);
        }}
        onPointerUp={() => {
          swallowClick.current = drag.current?.moved ?? false;
          drag.current = null;
        }}
        onPointerCancel={() => {
          drag.current = null;
        }}
        onClickCapture={(e) => {
          if (!swallowClick.current) return;
          swallowClick.current = false;
          e.preventDefault();
          e.stopPropagation();
        }}
        onFocus={(e) => {
          const vp = viewport.current;
          const target = e.target as HTMLElement;
          if (!vp || !track.current || target === vp) return;
          const card = target.closest<HTMLElement>(".rail-scroller__track > *") ?? target;
          const left = card.offsetLeft;
          const right = left + card.offsetWidth;
          vp.scrollLeft = 0;
          if (left - FOCUS_MARGIN_PX < offset) moveTo(left - FOCUS_MARGIN_PX, true);
          else if (right + FOCUS_MARGIN_PX > offset + limits.visible) moveTo(right + FOCUS_MARGIN_PX - limits.visible, true);
        }}
      >
        <div
          className={`rail-scroller__track${animate ? " rail-scroller__track--animated" : ""}`}
          ref={track}
          style={{ transform: `translateX(${-offset}px)` }}
        >
          {children}
        </div>
      </div>
      <button type="button" className="rail-scroller__arrow rail-scroller__arrow--next" aria-label={`Next${label ? ` ${label}` : ""}`} disabled={offset >= limits.max - EDGE_PX} onClick={() => moveTo(offset + step, true)}>
        ›
      </button>
    </div>
  );
}
