// The home screen's pinned on-demand playlist rows: one rail per pinned category of the
// media-source playlist, shown as soon as they are known and drawn again as posters arrive.
// Leaving the home screen abandons the work.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Link } from "react-router-dom";
import { RailScroller } from "../../shared/components/RailScroller";
import { currentSession, restoreSession } from "../../shared/session";
import { Subject } from "../../shared/subject";
import { VodCard } from "./VodCard";
import { loadPlaylistRows, loadRowPosters, posterOf, type PlaylistRow, type PosterMap } from "./vod";

/** `onDrawn` is called once the rows are known and drawn (also when there are none). */
export function PlaylistHomeRows({ onDrawn }: { onDrawn?: () => void } = {}) {
  const [rows, setRows] = useState<PlaylistRow[] | null>(null);
  const [posters, setPosters] = useState<PosterMap>({});
  const onDrawnRef = useRef(onDrawn);
  onDrawnRef.current = onDrawn;
  const known = rows !== null;
  useLayoutEffect(() => {
    if (known) onDrawnRef.current?.();
  }, [known]);

  useEffect(() => {
    const drawn = new Subject();
    const lease = drawn.lease();
    const live = () => lease.live;
    (async () => {
      const session = currentSession() ?? (await lease.guard(restoreSession().catch(() => null)));
      const found = await lease.guard(loadPlaylistRows(session?.isKidProfile === true, live).catch((): PlaylistRow[] => []));
      setRows(found);
      await loadRowPosters(found, lease.bind(setPosters), live);
    })();
    return () => drawn.end();
  }, []);

  return (
    <>
      {(rows ?? []).map((row) => (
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
