// The guide's drawn rows: of the rows paged in, those in the grid's view and a margin on either
// side. The grid draws exactly this slice and the guide asks for the programmes of exactly
// these channels, so a list of 50,000 rows asks for a few dozen, and scrolling asks for the
// rows as they come into view.

import { rowWindow, type Band, type RowWindow } from "../../shared/windowing";
import type { LiveChannel } from "./channelList";

/** A guide row's height in pixels, its bottom line included (the style sheet draws it so). */
export const GUIDE_ROW_HEIGHT = 45;
/** Rows drawn beyond each edge of the view. */
export const GUIDE_OVERSCAN = 10;

/** The slice of the paged rows that is drawn, with the space standing for the others. */
export interface DrawnGuideRows extends RowWindow {
  /** The drawn channels, rows `start` to `end` of the list. */
  channels: readonly LiveChannel[];
  ids: readonly string[];
}

/** Of the first `count` rows of `channels`, those of `band` (rows in view) and the margin. */
export function drawnGuideRows(channels: readonly LiveChannel[], count: number, band: Band): DrawnGuideRows {
  const win = rowWindow(Math.min(count, channels.length), GUIDE_ROW_HEIGHT, band, GUIDE_OVERSCAN);
  const drawn = channels.slice(win.start, win.end);
  return { ...win, channels: drawn, ids: drawn.map((c) => c.id) };
}
