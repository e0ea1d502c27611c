// One titled rail of poster cards: rows with a catalogue page show their first 10 cards and
// "View all", other rows up to 24 cards. Also the placeholder rail shown while loading.

import { Link } from "react-router-dom";
import type { CatalogRow, TitleCard } from "./catalog";
import { PosterCard } from "./PosterCard";
import { RailScroller } from "../../shared/components/RailScroller";
import { WindowedGrid } from "../../shared/components/WindowedGrid";
import { catalogRouteOf } from "./rows";

const ROUTED_CARDS = 10;
const PLAIN_CARDS = 24;

export function Rail({
  row,
  variant = "poster",
  onClear,
  clearing,
}: {
  row: CatalogRow;
  variant?: "poster" | "continue";
  onClear?: (item: TitleCard) => void;
  clearing?: boolean;
}) {
  const route = catalogRouteOf(row.id);
  const items = row.items.slice(0, route ? ROUTED_CARDS : PLAIN_CARDS);
  return (
    <section className="rail" data-row-id={row.id} aria-label={row.title}>
      <header className="rail__header">
        <h2 className="rail__title">{row.title}</h2>
        {route && (
          <Link className="rail__more" to={route}>
            View all
          </Link>
        )}
      </header>
      <RailScroller label={row.title}>
        {items.map((item) => (
          <PosterCard key={item.id} item={item} variant={variant} onClear={onClear} clearing={clearing} />
        ))}
      </RailScroller>
    </section>
  );
}

export function SkeletonRail({ title, count, wide = false }: { title?: string; count: number; wide?: boolean }) {
  return (
    <section className="rail rail--skeleton" aria-hidden="true">
      <header className="rail__header">
        <h2 className="rail__title">{title ?? "\u00a0"}</h2>
      </header>
      <div className="rail__skeleton">
        {Array.from({ length: count }, (_, i) => (
          <div key={i} className={`skeleton-card${wide ? " skeleton-card--wide" : ""}`} />
        ))}
      </div>
    </section>
  );
}

/** A grid of poster cards (catalogue, discover and search); only the rows in view are drawn. */
export function PosterGrid({ items, tagOf, variant, onClear, clearing }: { items: TitleCard[]; tagOf?: (item: TitleCard) => string; variant?: "poster" | "continue"; onClear?: (item: TitleCard) => void; clearing?: boolean }) {
  return (
    <WindowedGrid
      items={items}
      keyOf={(item) => item.id}
      render={(item) => <PosterCard item={item} tag={tagOf?.(item)} variant={variant} onClear={onClear} clearing={clearing} />}
    />
  );
}

export function SkeletonGrid({ count }: { count: number }) {
  return (
    <div className="poster-grid" aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="skeleton-card" />
      ))}
    </div>
  );
}
