// The guide's request to show the playing channel: pressing the now bar asks for the playing
// row to be scrolled to the centre of the grid. The request waits until the row can be shown
// (the list caught up with the search the press cleared, the rows reach the playing channel,
// the grid is drawn) and is then met once. It lapses when the person moves on first: another
// tab, category or add mode, a search typed, or another channel tuned.

/** What the request was made for: it lapses when any of these changes. */
interface FocusRequest {
  view: string;
  search: string;
  playingId: string | null;
}

/** The last request token seen, and the request still waiting (null when none waits). */
export interface HeldFocus {
  token: number;
  waiting: FocusRequest | null;
}

/** The guide as it is drawn now. */
export interface FocusInputs {
  /** Raised by each request. */
  focusToken: number;
  /** The tab, the category and the add mode. */
  view: string;
  search: string;
  playingId: string | null;
  /** True while the list shown is still catching up with a change. */
  settling: boolean;
  /** The playing channel's row in the list, -1 when it is not in it. */
  playingIndex: number;
  /** The rows paged in. */
  count: number;
  gridMounted: boolean;
}

/** Nothing waits; requests before `token` are taken as seen. */
export function idleFocus(token: number): HeldFocus {
  return { token, waiting: null };
}

/** The request held after this render, and whether the playing row is to be scrolled to now. */
export function focusStep(held: HeldFocus, now: FocusInputs): { held: HeldFocus; scroll: boolean } {
  const waiting = now.focusToken !== held.token ? { view: now.view, search: now.search, playingId: now.playingId } : held.waiting;
  const token = now.focusToken;
  if (!waiting) return { held: held.token === token ? held : idleFocus(token), scroll: false };
  if (waiting.view !== now.view || waiting.search !== now.search || waiting.playingId !== now.playingId) return { held: idleFocus(token), scroll: false };
  const shown = !now.settling && now.playingIndex >= 0 && now.playingIndex < now.count && now.gridMounted;
  if (!shown) return { held: waiting === held.waiting ? held : { token, waiting }, scroll: false };
  return { held: idleFocus(token), scroll: true };
}
