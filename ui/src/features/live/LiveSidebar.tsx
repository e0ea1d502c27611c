// The live TV screen's categories sidebar: the search, My Channels, recent, favourite, other,
// ungrouped and hidden categories, each with its star and hide button, the store's note, the
// source line, and the splitter that resizes it. The other categories, which can run to
// thousands, draw only the rows in view. A category row carries its name in `data-category`;
// the Ungrouped entry and the Hidden heading carry `data-view` ("ungrouped", "hidden").

import { useRef, type ReactNode } from "react";
import { rowWindow, useScrollBand } from "../../shared/windowing";
import type { OrgSets } from "./liveIndex";
import { clampSidebar, HIDDEN_VIEW, SIDEBAR_MAX, SIDEBAR_MIN, SIDEBAR_STEP, UNGROUPED_VIEW, type CategoryRow, type Sidebar } from "./liveRules";
import { FavoriteStar } from "./FavoriteStar";

/** A category row's height in pixels (the style sheet draws it so). */
export const CATEGORY_ROW_HEIGHT = 32;
const CATEGORY_OVERSCAN = 10;

/** A list of category rows drawing only those in view and a margin. */
function WindowedCategories({ rows, name, draw }: { rows: CategoryRow[]; name: string; draw: (r: CategoryRow) => ReactNode }) {
  const { ref, band } = useScrollBand(CATEGORY_ROW_HEIGHT);
  const win = rowWindow(rows.length, CATEGORY_ROW_HEIGHT, band, CATEGORY_OVERSCAN);
  return (
    <ul ref={ref} className="live-side__rows" data-category-list={name} data-count={rows.length} style={{ paddingTop: win.before, paddingBottom: win.after }}>
      {rows.slice(win.start, win.end).map(draw)}
    </ul>
  );
}

interface SidebarProps {
  sidebar: Sidebar;
  sets: OrgSets;
  selected: string | null;
  tab: "mine" | "guide";
  search: string;
  onSearch: (text: string) => void;
  onMine: () => void;
  onChoose: (category: string) => void;
  onFavorite: (name: string) => void;
  onHide: (name: string) => void;
  onShow: (name: string) => void;
  note: string;
  sourceLine: string;
  width: number;
  onCollapse: () => void;
}

export function LiveSidebar(props: SidebarProps) {
  const { sidebar, sets } = props;
  const row = (r: CategoryRow, hiddenRow: boolean) => {
    const favorite = sets.favoriteCategories.has(r.name);
    return (
      <li key={`${hiddenRow ? "h" : "c"}:${r.name}`} className={`live-cat${props.selected === r.name && props.tab === "guide" ? " live-cat--on" : ""}`} data-category={r.name}>
        <button type="button" className="live-cat__name" onClick={() => props.onChoose(r.name)}>
          <span>{r.name}</span>
          <span className="muted">{r.count}</span>
        </button>
        {hiddenRow ? (
          <button type="button" className="btn btn--icon" aria-label={`Show ${r.name}`} onClick={() => props.onShow(r.name)}>
            Show
          </button>
        ) : (
          <>
            <FavoriteStar name={r.name} favorite={favorite} onToggle={() => props.onFavorite(r.name)} />
            <button type="button" className="btn btn--icon" aria-label={`Hide ${r.name}`} onClick={() => props.onHide(r.name)}>
              Hide
            </button>
          </>
        )}
      </li>
    );
  };
  const section = (title: string, rows: CategoryRow[], hiddenRows = false) =>
    rows.length > 0 && (
      <div className="live-side__section" key={title}>
        <h3>{title}</h3>
        <ul>{rows.map((r) => row(r, hiddenRows))}</ul>
      </div>
    );
  const other = sidebar.other.length > 0 && (
    <div className="live-side__section">
      <h3>Other</h3>
      <WindowedCategories rows={sidebar.other} name="other" draw={(r) => row(r, false)} />
    </div>
  );
  return (
    <aside className="live-side" style={{ width: props.width }} aria-label="Channels">
      <div className="live-side__top">
        <h2>Channels</h2>
        <button type="button" className="btn btn--icon" aria-label="Collapse channels" title="Collapse channels" onClick={props.onCollapse}>
          ‹
        </button>
      </div>
      <p className="muted live-side__source">{props.sourceLine}</p>
      <input
        type="search"
        className="live-side__search"
        placeholder="Search"
        aria-label="Search channels"
        value={props.search}
        onChange={(e) => props.onSearch(e.currentTarget.value)}
      />
      <button type="button" className={`live-cat__name live-mine${props.tab === "mine" ? " live-cat--on" : ""}`} onClick={props.onMine}>
        <span>My Channels</span>
        <span className="muted">{sidebar.myChannels}</span>
      </button>
      {section("Recent", sidebar.recent)}
      {section("Favorites", sidebar.favorites)}
      {other}
      {sidebar.ungrouped !== null && (
        <div className="live-side__section">
          <button
            type="button"
            data-view="ungrouped"
            className={`live-cat__name${props.selected === UNGROUPED_VIEW && props.tab === "guide" ? " live-cat--on" : ""}`}
            onClick={() => props.onChoose(UNGROUPED_VIEW)}
          >
            <span>Ungrouped</span>
            <span className="muted">{sidebar.ungrouped}</span>
          </button>
        </div>
      )}
      {(sidebar.hidden.length > 0 || sidebar.hiddenView) && (
        <div className="live-side__section">
          <h3 data-view="hidden">
            <button type="button" className="btn btn--link" onClick={() => props.onChoose(HIDDEN_VIEW)}>
              Hidden
            </button>
          </h3>
          <ul>{sidebar.hidden.map((r) => row(r, true))}</ul>
        </div>
      )}
      {sidebar.nothingFound && (
        <div className="live-empty">
          <p>No categories found</p>
          <button type="button" className="btn" onClick={() => props.onSearch("")}>
            Clear search
          </button>
        </div>
      )}
      {props.note && <p className="muted live-side__note">{props.note}</p>}
    </aside>
  );
}

/** The splitter between the sidebar and the main area: pointer drag (stored on release) and arrow keys. */
export function LiveSplitter({ width, onWidth, onStore }: { width: number; onWidth: (w: number) => void; onStore: (w: number) => void }) {
  const drag = useRef<{ x: number; w: number; last: number } | null>(null);
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize channels"
      aria-valuemin={SIDEBAR_MIN}
      aria-valuemax={SIDEBAR_MAX}
      aria-valuenow={width}
      tabIndex={0}
      className="live-splitter"
      onPointerDown={(e) => {
        drag.current = { x: e.clientX, w: width, last: width };
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => {
        if (!drag.current) return;
        const w = clampSidebar(drag.current.w + e.clientX - drag.current.x);
        drag.current.last = w;
        onWidth(w);
      }}
      onPointerUp={() => {
        if (drag.current) onStore(drag.current.last);
        drag.current = null;
      }}
      onKeyDown={(e) => {
        if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
        e.preventDefault();
        const w = clampSidebar(width + (e.key === "ArrowRight" ? SIDEBAR_STEP : -SIDEBAR_STEP));
        onWidth(w);
        onStore(w);
      }}
    />
  );
}
