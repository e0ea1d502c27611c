// A card grid (`repeat(auto-fill, minmax(…, 1fr))` in the style sheet) that draws only the
// rows of cards in view and a margin of rows, so a catalogue paged to thousands of titles
// keeps a page of a few dozen cards. The columns follow the grid's width; every row takes
// the height of the tallest card seen at this width, so the space standing for the rows not
// drawn is exact. The grid gives its length in `data-count` and each card's place in
// `data-index` (on a wrapper that does not take part in the layout).

import { useState, type ReactNode } from "react";
import { gridColumns, rowWindow, useMeasureEffect, useScrollBand } from "../windowing";

const OVERSCAN_ROWS = 2;
/** The row height assumed before the first card is measured. */
const ESTIMATED_ROW_PX = 320;

interface Layout {
  columns: number;
  /** The tallest card's height at this width, 0 before a measure. */
  cardHeight: number;
  rowGap: number;
  width: number;
}

export interface WindowedGridProps<T> {
  items: readonly T[];
  keyOf: (item: T) => string;
  render: (item: T) => ReactNode;
  className?: string;
  /** The grid's narrowest column, as its style sheet says. */
  minColumnWidth?: number;
}

export function WindowedGrid<T>({ items, keyOf, render, className = "poster-grid", minColumnWidth = 160 }: WindowedGridProps<T>) {
  const [layout, setLayout] = useState<Layout>({ columns: 1, cardHeight: 0, rowGap: 0, width: 0 });
  const stride = (layout.cardHeight || ESTIMATED_ROW_PX) + layout.rowGap;
  const { ref, element, band } = useScrollBand(stride);
  const rows = Math.ceil(items.length / layout.columns);
  const win = rowWindow(rows, stride, band, OVERSCAN_ROWS);
  const first = win.start * layout.columns;
  const shown = items.slice(first, Math.min(items.length, win.end * layout.columns));

  // Measured before paint on every drawing: the columns at the grid's width, and the cards'
  // height (kept as the tallest seen until the width changes).
  useMeasureEffect(() => {
    if (!element) return;
    const style = getComputedStyle(element);
    const columnGap = parseFloat(style.columnGap) || 0;
    const rowGap = parseFloat(style.rowGap) || 0;
    const width = element.clientWidth;
    const columns = gridColumns(width, minColumnWidth, columnGap);
    let tallest = width === layout.width ? layout.cardHeight : 0;
    for (const wrapper of element.children) tallest = Math.max(tallest, (wrapper.firstElementChild as HTMLElement | null)?.offsetHeight ?? 0);
    if (columns !== layout.columns || tallest !== layout.cardHeight || rowGap !== layout.rowGap || width !== layout.width)
      setLayout({ columns, cardHeight: tallest, rowGap, width });
  });
  // A width change draws again, which measures again.
  const [, setResized] = useState(0);
  useMeasureEffect(() => {
    if (!element || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => setResized((n) => n + 1));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);

  return (
    <div
      ref={ref}
      className={className}
      data-count={items.length}
      style={{
        paddingTop: win.before,
        paddingBottom: win.after,
        ...(layout.cardHeight ? { gridAutoRows: `${layout.cardHeight}px`, alignItems: "start" } : {}),
      }}
    >
      {shown.map((item, i) => (
        <div key={keyOf(item)} className="windowed-grid__item" data-index={first + i}>
          {render(item)}
        </div>
      ))}
    </div>
  );
}
