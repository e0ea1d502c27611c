// The live TV screen's guide: the tabs, the channel list (paged, with the add mode) and the
// programme grid fetched from live_epg_grid in batches of 40 channels.

import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../shared/bridge";
import { isMockMode, sampleEpgGrid } from "../../shared/dataMode";
import { looksAdult, type LiveChannel } from "./channelList";
import { liveEpgGrid, type LiveEpgGridResult, type LiveEpgGridRow } from "./live";
import {
  clockOf,
  drawnRows,
  gridCell,
  gridScale,
  halfHourMarks,
  loadGuideGrid,
  loadMoreText,
  nowLineX,
  PAGE_ROWS,
  type OrgView,
} from "./liveRules";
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
  channels: LiveChannel[];
  view: OrgView;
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
  actions: GuideActions;
}

interface GridLoad {
  rows: Map<string, LiveEpgGridRow>;
  windowStart: number;
  windowEnd: number;
  warning: string | null;
  error: string | null;
  loading: boolean;
}

function fetchGridBatch(ids: string[]): Promise<LiveEpgGridResult> {
  if (isMockMode()) return Promise.resolve(sampleEpgGrid(ids));
  return liveEpgGrid(ids);
}

/** Fetches the programmes of `ids`, one batch of 40 after another, again when `token` changes. */
function useGuideGrid(ids: string[], token: number): GridLoad {
  const key = ids.join("\n");
  const [load, setLoad] = useState<GridLoad>(() => {
    const now = Date.now();
    return { rows: new Map(), windowStart: now - 1_800_000, windowEnd: now + 9_000_000, warning: null, error: null, loading: false };
  });
  useEffect(() => {
    if (ids.length === 0) {
      setLoad((l) => ({ ...l, rows: new Map(), warning: null, error: null, loading: false }));
      return;
    }
    let alive = true;
    setLoad((l) => ({ ...l, loading: true, error: null }));
    loadGuideGrid(ids, fetchGridBatch, () => alive).then(
      (grid) => {
        if (!alive) return;
        setLoad((l) => ({
          rows: grid.rows,
          windowStart: grid.windowStart ?? l.windowStart,
          windowEnd: grid.windowEnd ?? l.windowEnd,
          warning: grid.warning,
          error: null,
          loading: false,
        }));
      },
      (e: unknown) => {
        if (alive) setLoad((l) => ({ ...l, error: errorText(e), loading: false }));
      },
    );
    return () => {
      alive = false;
    };
    // the id list is compared by its text
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, token]);
  return load;
}

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function useWidth(ref: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(1000);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth || 1000);
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [ref]);
  return width;
}

export function LiveGuide(props: GuideProps) {
  const { channels, view, playingId, tab, addMode, actions } = props;
  const [paged, setPaged] = useState(PAGE_ROWS);
  const [selected, setSelected] = useState<string[]>([]);
  const first = channels[0]?.id ?? "";
  const last = channels.at(-1)?.id ?? "";
  useEffect(() => setPaged(PAGE_ROWS), [tab, props.category, props.order, addMode, channels.length, first, last]);
  useEffect(() => setSelected([]), [addMode]);

  const playingIndex = playingId ? channels.findIndex((c) => c.id === playingId) : -1;
  const count = drawnRows(channels.length, paged, playingIndex);
  const drawn = useMemo(() => channels.slice(0, count), [channels, count]);
  const grid = useGuideGrid(
    drawn.map((c) => c.id),
    props.token,
  );
  const now = useNow();
  const box = useRef<HTMLDivElement>(null);
  const width = useWidth(box);
  const scale = gridScale(grid.windowStart, grid.windowEnd, width);
  const nowX = nowLineX(scale, grid.windowEnd, now);
  const marks = halfHourMarks(scale);

  // Once per list, after loading, the now line is brought to 160 px from the left edge.
  const scrolledFor = useRef("");
  const listKey = `${tab}|${props.category}|${first}|${last}|${channels.length}`;
  useEffect(() => {
    if (grid.loading || drawn.length === 0 || scrolledFor.current === listKey || !box.current) return;
    scrolledFor.current = listKey;
    box.current.scrollLeft = Math.max(0, nowX - 160);
  }, [grid.loading, listKey, drawn.length, nowX]);

  // A request to focus the playing channel scrolls its row to the centre.
  useEffect(() => {
    if (!props.focusToken || !playingId || !box.current) return;
    const row = box.current.querySelector(`[data-channel-row="${CSS.escape(playingId)}"]`);
    (row as HTMLElement | null)?.scrollIntoView?.({ block: "center" });
  }, [props.focusToken, playingId]);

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
        <button type="button" className="btn" aria-pressed={props.order === "az"} onClick={props.onToggleOrder}>
          A–Z
        </button>
        {grid.loading && <span className="muted">Loading EPG…</span>}
        {grid.warning && !grid.loading && <span className="badge badge--warn">{grid.warning}</span>}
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
        <div ref={box} className="live-grid" data-testid="guide-grid">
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
            {drawn.map((c) => (
              <GuideRow
                key={c.id}
                channel={c}
                row={grid.rows.get(c.id)}
                hidden={view.hiddenChannelIds.includes(c.id)}
                favorite={view.favoriteChannelIds.includes(c.id)}
                playing={c.id === playingId}
                loading={grid.loading}
                scale={scale}
                now={now}
                nowX={nowX}
                kids={props.kids}
                addMode={addMode}
                checked={selected.includes(c.id)}
                onCheck={(on) => setSelected((s) => (on ? [...s.filter((x) => x !== c.id), c.id] : s.filter((x) => x !== c.id)))}
                actions={actions}
              />
            ))}
          </div>
          {count < channels.length && (
            <button type="button" className="btn live-more" onClick={() => setPaged(count + PAGE_ROWS)}>
              {loadMoreText(channels.length - count)}
            </button>
          )}
        </div>
      )}
    </section>
  );
}

interface RowProps {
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
  onCheck: (on: boolean) => void;
  actions: GuideActions;
}

function GuideRow({ channel, row, hidden, favorite, playing, loading, scale, now, nowX, kids, addMode, checked, onCheck, actions }: RowProps) {
  const programs = (row?.programs ?? []).filter((p) => !(kids && (looksAdult(p.title) || looksAdult(p.description))));
  const cells = programs.map((p) => gridCell(scale, p, now)).filter((c): c is NonNullable<typeof c> => c !== null);
  return (
    <div className={`live-grid__row${playing ? " live-grid__row--playing" : ""}`} data-channel-row={channel.id}>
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
}
