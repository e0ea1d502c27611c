// The live TV screen's guide: the tabs, the channel list (paged, with the add mode) and the
// programme grid fetched from live_epg_grid in batches of 40 channels. Of the rows paged in,
// only those in view and a margin are drawn (see `drawnGuideRows`), and only the drawn rows'
// programmes are asked for: when a row is drawn and not held, or held but aged. A row draws
// again only when what it shows changes: a keystroke, a star or a hide elsewhere leaves the
// other rows and their programmes as they are. The grid's sizes follow its width.

import { memo, useEffect, useMemo, useRef, useState } from "react";
import { isMockMode, sampleEpgGrid } from "../../shared/dataMode";
import { useElementWidth } from "../../shared/elementWidth";
import { scrollRowIntoView, useScrollBand } from "../../shared/windowing";
import { looksAdult, type LiveChannel } from "./channelList";
import { focusStep, idleFocus } from "./guideFocus";
import { GuideGridCache, gridWarning, type GridSnapshot } from "./guideGridCache";
import { drawnGuideRows, GUIDE_ROW_HEIGHT, type DrawnGuideRows } from "./guideWindow";
import { liveEpgGrid, type LiveEpgGridResult, type LiveEpgGridRow } from "./live";
import type { OrgSets } from "./liveIndex";
import { clockOf, drawnRows, gridCell, gridScale, halfHourMarks, loadMoreText, nowLineX, PAGE_ROWS } from "./liveRules";
import { FavoriteStar } from "./FavoriteStar";

export interface GuideActions {
  tune: (channel: LiveChannel) => void;
  toggleFavorite: (id: string) => void;
  hide: (id: string) => void;
  show: (id: string) => void;
}

interface GuideProps {
  tab: "mine" | "guide";
  onTab: (tab: "mine" | "guide") => void;
  channels: readonly LiveChannel[];
  sets: OrgSets;
  playingId: string | null;
  search: string;
  onClearSearch: () => void;
  order: "source" | "az";
  onToggleOrder: () => void;
  category: string | null;
  addMode: boolean;
  onAddMode: (on: boolean) => void;
  onAddSelected: (ids: string[]) => void;
  token: number;
  kids: boolean;
  focusToken: number;
  /** True while the list shown is still catching up with a change (a search read deferred). */
  settling: boolean;
  actions: GuideActions;
}

function fetchGridBatch(ids: string[]): Promise<LiveEpgGridResult> {
  if (isMockMode()) return Promise.resolve(sampleEpgGrid(ids));
  return liveEpgGrid(ids);
}

/**
 * The programmes of the drawn rows: rows not held yet are fetched, and held rows again once they
 * have aged, checked at each tick of `now`; a new `token` empties the cache.
 */
function useGuideGrid(ids: readonly string[], token: number, now: number): GridSnapshot {
  const [, setChanges] = useState(0);
  const [cache] = useState(() => new GuideGridCache(fetchGridBatch, () => setChanges((n) => n + 1)));
  const seenToken = useRef(token);
  useEffect(() => {
    if (seenToken.current !== token) {
      seenToken.current = token;
      cache.reset();
    }
    cache.want(ids);
  }, [cache, ids, token]);
  // The cache reads the same clock; `now` only says when to look at the drawn rows' age again.
  useEffect(() => cache.refreshDue(), [cache, now]);
  // Leaving the screen drops answers still on their way and ends a retry's wait.
  useEffect(() => () => cache.reset(), [cache]);
  return cache.snapshot();
}

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** The width the grid is laid out for until it is measured. */
const UNMEASURED_WIDTH = 1000;

export function LiveGuide(props: GuideProps) {
  const { channels, sets, playingId, tab, addMode, actions } = props;
  const [selected, setSelected] = useState<string[]>([]);
  const first = channels[0]?.id ?? "";
  const last = channels.at(-1)?.id ?? "";
  // The rows paged in belong to the list they were paged in for: a new tab, category, order,
  // add mode or list starts again at one page, in the same render, so nothing measured or
  // scrolled in between sees the old page count.
  const pageKey = `${tab}|${props.category}|${props.order}|${addMode}|${channels.length}|${first}|${last}`;
  const [paging, setPaging] = useState({ key: pageKey, rows: PAGE_ROWS });
  const paged = paging.key === pageKey ? paging.rows : PAGE_ROWS;
  useEffect(() => setSelected([]), [addMode]);

  const playingIndex = useMemo(() => (playingId ? channels.findIndex((c) => c.id === playingId) : -1), [channels, playingId]);
  const count = drawnRows(channels.length, paged, playingIndex);
  const rows = useScrollBand(GUIDE_ROW_HEIGHT);
  // The rows drawn and the rows whose programmes are asked for are the same slice.
  const drawn = useMemo(() => drawnGuideRows(channels, count, rows.band), [channels, count, rows.band]);
  const now = useNow();
  const grid = useGuideGrid(drawn.ids, props.token, now);
  const warning = useMemo(() => gridWarning(grid, drawn.ids), [grid, drawn.ids]);
  const fallbackWindow = useState(() => Date.now())[0];
  const windowStart = grid.windowStart ?? fallbackWindow - 1_800_000;
  const windowEnd = grid.windowEnd ?? fallbackWindow + 9_000_000;
  // Measured when the grid is drawn and whenever its size changes (the window, the sidebar's
  // width or its collapse, full screen).
  const { ref: setBox, element: box, width: measured } = useElementWidth<HTMLDivElement>();
  const width = measured ?? UNMEASURED_WIDTH;
  const scale = useMemo(() => gridScale(windowStart, windowEnd, width), [windowStart, windowEnd, width]);
  const nowX = nowLineX(scale, windowEnd, now);
  const marks = halfHourMarks(scale);

  // Once per list, after loading, the now line is brought to 160 px from the left edge.
  const scrolledFor = useRef("");
  const listKey = `${tab}|${props.category}|${first}|${last}|${channels.length}`;
  useEffect(() => {
    if (grid.loading || count === 0 || scrolledFor.current === listKey || !box) return;
    scrolledFor.current = listKey;
    box.scrollLeft = Math.max(0, nowX - 160);
  }, [grid.loading, listKey, count, nowX, box]);

  // A request to focus the playing channel scrolls its row to the centre, once, when the row
  // can be shown; it lapses when the person moves on first (see `focusStep`).
  const viewKey = `${tab}|${props.category}|${addMode}`;
  const focus = useRef(idleFocus(props.focusToken));
  useEffect(() => {
    const list = rows.element;
    const step = focusStep(focus.current, {
      focusToken: props.focusToken,
      view: viewKey,
      search: props.search,
      playingId,
      settling: props.settling,
      playingIndex,
      count,
      gridMounted: list !== null,
    });
    focus.current = step.held;
    if (step.scroll && list) scrollRowIntoView(list, playingIndex, GUIDE_ROW_HEIGHT, "center");
  });

  const mineEmpty = tab === "mine" && !addMode && channels.length === 0;
  return (
    <section className="live-guide" aria-label="Guide">
      <div className="live-guide__bar">
        <div role="tablist" className="live-tabs">
          <button type="button" role="tab" className="btn" aria-selected={tab === "mine" && !addMode} onClick={() => props.onTab("mine")}>
            My Channels
          </button>
          <button type="button" role="tab" className="btn" aria-selected={tab === "guide" || addMode} onClick={() => props.onTab("guide")}>
            Program Guide
          </button>
        </div>
        <button type="button" className="btn" data-testid="live-az" aria-pressed={props.order === "az"} onClick={props.onToggleOrder}>
          A–Z
        </button>
        {grid.loading && <span className="muted">Loading EPG…</span>}
        {warning && <span className="badge badge--warn">{warning}</span>}
      </div>
      {grid.error && <p className="error-line">{grid.error}</p>}
      {addMode && (
        <div className="live-add-bar">
          <span>{`${selected.length} selected`}</span>
          <button type="button" className="btn" onClick={() => props.onAddMode(false)}>
            Cancel
          </button>
          <button type="button" className="btn btn--primary" disabled={selected.length === 0} onClick={() => props.onAddSelected(selected)}>
            Add to My Channels
          </button>
        </div>
      )}
      {mineEmpty ? (
        <div className="live-empty">
          <p>No favorite channels yet</p>
          <button type="button" className="btn btn--primary" onClick={() => props.onAddMode(true)}>
            Add channels to My Channels
          </button>
        </div>
      ) : channels.length === 0 ? (
        <div className="live-empty">
          <p>No channels found</p>
          <p className="muted">No channels match this filter.</p>
          {props.search.trim() && (
            <button type="button" className="btn" onClick={props.onClearSearch}>
              Clear search
            </button>
          )}
        </div>
      ) : (
        <div ref={setBox} className="live-grid" data-testid="guide-grid" data-shown-rows={count}>
          <div className="live-grid__inner" style={{ width: scale.channelColumn + scale.timelineWidth }}>
            <div className="live-grid__head">
              <div className="live-grid__channel" style={{ width: scale.channelColumn }}>
                Channel
              </div>
              <div className="live-grid__times" style={{ width: scale.timelineWidth }}>
                {marks.map((m) => (
                  <span key={m} className="live-grid__mark" style={{ left: (m - scale.windowStart) / 15_000 }}>
                    {clockOf(m)}
                  </span>
                ))}
                <span className="live-grid__now" style={{ left: nowX }} aria-label="Now" />
              </div>
            </div>
            <GuideRows
              listRef={rows.ref}
              count={count}
              drawn={drawn}
              grid={grid}
              sets={sets}
              playingId={playingId}
              scale={scale}
              now={now}
              nowX={nowX}
              kids={props.kids}
              addMode={addMode}
              selected={selected}
              onSelected={setSelected}
              actions={actions}
            />
          </div>
          {count < channels.length && (
            <button type="button" className="btn live-more" data-testid="live-load-more" onClick={() => setPaging({ key: pageKey, rows: count + PAGE_ROWS })}>
              {loadMoreText(channels.length - count)}
            </button>
          )}
        </div>
      )}
    </section>
  );
}

export interface GuideRowsProps {
  listRef?: (el: HTMLElement | null) => void;
  /** The rows paged in. */
  count: number;
  /** The rows of those that get their elements. */
  drawn: DrawnGuideRows;
  grid: Pick<GridSnapshot, "rows" | "loading">;
  sets: OrgSets;
  playingId: string | null;
  scale: ReturnType<typeof gridScale>;
  now: number;
  nowX: number;
  kids: boolean;
  addMode: boolean;
  selected: string[];
  onSelected: (update: (ids: string[]) => string[]) => void;
  actions: GuideActions;
}

/** The guide's drawn rows, with empty space standing for the others. */
export function GuideRows(props: GuideRowsProps) {
  const { drawn, grid, sets, selected } = props;
  return (
    <div ref={props.listRef} className="live-grid__rows" data-count={props.count} style={{ paddingTop: drawn.before, paddingBottom: drawn.after }}>
      {drawn.channels.map((c, i) => (
        <GuideRow
          key={c.id}
          index={drawn.start + i}
          channel={c}
          row={grid.rows.get(c.id)}
          hidden={sets.hiddenChannelIds.has(c.id)}
          favorite={sets.favoriteChannelIds.has(c.id)}
          playing={c.id === props.playingId}
          loading={grid.loading && !grid.rows.has(c.id)}
          scale={props.scale}
          now={props.now}
          nowX={props.nowX}
          kids={props.kids}
          addMode={props.addMode}
          checked={selected.includes(c.id)}
          onSelected={props.onSelected}
          actions={props.actions}
        />
      ))}
    </div>
  );
}

interface RowProps {
  index: number;
  channel: LiveChannel;
  row: LiveEpgGridRow | undefined;
  hidden: boolean;
  favorite: boolean;
  playing: boolean;
  loading: boolean;
  scale: ReturnType<typeof gridScale>;
  now: number;
  nowX: number;
  kids: boolean;
  addMode: boolean;
  checked: boolean;
  onSelected: GuideRowsProps["onSelected"];
  actions: GuideActions;
}

/** One channel's row; drawn again only when one of its props changes. */
const GuideRow = memo(function GuideRow({ index, channel, row, hidden, favorite, playing, loading, scale, now, nowX, kids, addMode, checked, onSelected, actions }: RowProps) {
  const onCheck = (on: boolean) => onSelected((s) => (on ? [...s.filter((x) => x !== channel.id), channel.id] : s.filter((x) => x !== channel.id)));
  const programs = (row?.programs ?? []).filter((p) => !(kids && (looksAdult(p.title) || looksAdult(p.description))));
  const cells = programs.map((p) => gridCell(scale, p, now)).filter((c): c is NonNullable<typeof c> => c !== null);
  return (
    <div className={`live-grid__row${playing ? " live-grid__row--playing" : ""}`} data-channel-row={channel.id} data-index={index}>
      <div className="live-grid__channel" style={{ width: scale.channelColumn }}>
        {addMode && (
          <input type="checkbox" aria-label={`Select ${channel.name}`} checked={checked} onChange={(e) => onCheck(e.currentTarget.checked)} />
        )}
        <button type="button" className="live-channel-btn" title={`Tune ${channel.name}`} onClick={() => actions.tune(channel)}>
          {channel.logo ? <img className="live-logo" src={channel.logo} alt="" /> : <span className="live-logo live-logo--empty" />}
          <span className="live-channel-btn__name">{channel.name}</span>
        </button>
        <FavoriteStar name={channel.name} favorite={favorite} onToggle={() => actions.toggleFavorite(channel.id)} />
        <button
          type="button"
          className="btn btn--icon"
          aria-label={hidden ? `Show ${channel.name}` : `Hide ${channel.name}`}
          onClick={() => (hidden ? actions.show(channel.id) : actions.hide(channel.id))}
        >
          {hidden ? "Show" : "Hide"}
        </button>
      </div>
      <div className="live-grid__programs" style={{ width: scale.timelineWidth }}>
        <span className="live-grid__now" style={{ left: nowX }} />
        {cells.length === 0 && !loading && <span className="muted live-grid__none">No EPG</span>}
        {cells.map((cell, i) => (
          <button
            type="button"
            key={i}
            className={`live-cell${cell.current ? " live-cell--current" : ""}`}
            style={{ left: cell.left, width: cell.width }}
            title={cell.text}
            onClick={() => actions.tune(channel)}
          >
            {cell.text}
          </button>
        ))}
      </div>
    </div>
  );
});
