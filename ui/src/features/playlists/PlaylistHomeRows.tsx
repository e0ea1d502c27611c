// The home screen's pinned on-demand playlist rows: one rail per pinned category of the
// media-source playlist, shown as soon as they are known and drawn again as posters arrive.
// Leaving the home screen abandons the work.

import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { RailScroller } from "../../shared/components/RailScroller";
import { currentSession, restoreSession } from "../../shared/session";
import { Subject } from "../../shared/subject";
import { VodCard } from "./VodCard";
import { loadPlaylistRows, loadRowPosters, posterOf, type PlaylistRow, type PosterMap } from "./vod";

export function PlaylistHomeRows() {
  const [rows, setRows] = useState<PlaylistRow[]>([]);
  const [posters, setPosters] = useState<PosterMap>({});

  useEffect(() => {
    const drawn = new Subject();
    const lease = drawn.lease();
    const live = () => lease.live;
    (async () => {
      const session = currentSession() ?? (await lease.guard(restoreSession().catch(() => null)));
      const found = await lease.guard(loadPlaylistRows(session?.isKidProfile === true, live));
      setRows(found);
      await loadRowPosters(found, lease.bind(setPosters), live);
    })();
    return () => drawn.end();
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
