// The home screen's pinned on-demand playlist rows: one rail per pinned category of the
// media-source playlist, shown as soon as they are known and drawn again as posters arrive.
// Leaving the home screen abandons the work.

import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { RailScroller } from "../../shared/components/RailScroller";
import { currentSession, restoreSession } from "../../shared/session";
import { VodCard } from "./VodCard";
import { loadPlaylistRows, loadRowPosters, posterOf, type PlaylistRow, type PosterMap } from "./vod";

export function PlaylistHomeRows() {
  const [rows, setRows] = useState<PlaylistRow[]>([]);
  const [posters, setPosters] = useState<PosterMap>({});

  useEffect(() => {
    let alive = true;
    const isAlive = () => alive;
    (async () => {
      const session = currentSession() ?? (await restoreSession().catch(() => null));
      if (!alive) return;
      const found = await loadPlaylistRows(session?.isKidProfile === true, isAlive);
      if (!alive) return;
      setRows(found);
      await loadRowPosters(found, (map) => alive && setPosters(map), isAlive);
    })();
    return () => {
      alive = false;
    };
  }, []);

  return (
    <>
      {rows.map((row) => (
        <section key={row.id} className="rail" data-row-id={row.id} aria-label={row.title}>
          <header className="rail__header">
            <h2 className="rail__title">{row.title}</h2>
            <Link className="rail__more" to={row.viewAll}>
              View all
            </Link>
          </header>
          <RailScroller label={row.title}>
            {row.items.map((item) => (
              <VodCard key={item.id} kind={row.kind} item={item} poster={posterOf(posters, row.kind, item)} />
            ))}
          </RailScroller>
        </section>
      ))}
    </>
  );
}
