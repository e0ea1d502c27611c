// Home (route "/"): the featured carousel, Continue Watching, the live channel rails, the
// watchlist and the catalogue rails of the home feed, in the profile's catalogue layout.
// Rails appear as their sources answer: the cache first, the hero rail early, fresher rows
// later. Home keeps the user's place: the position is saved while Home is drawn and brought
// back once every row above it is drawn again.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Link } from "react-router-dom";
import type { CatalogRow, TitleCard } from "./catalog";
import { errorText, subscribeEvent } from "../../shared/bridge";
import { LoadingMark } from "../../shared/components/Brand";
import { readCatalogLayout, writeCatalogLayout, type CatalogLayout } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { Subject } from "../../shared/subject";
import { sessionKeys, sessionStore, windowEvents } from "../../shared/storageKeys";
import { toastError, toastSuccess } from "../../shared/toasts";
import { CustomizeDialog } from "./CustomizeDialog";
import { FeaturedCarousel } from "./FeaturedCarousel";
import { clearWatching, loadHome, type HomeAnswer } from "./homeFeed";
import { homeView, PARTIAL_BANNER } from "./homeView";
import { Rail, SkeletonRail } from "./Rail";
import { catalogueRows, featuredTitles, keepShownProviderRows, orderByLayout, personalRowMerge, personalRowsAsMarked, ROW } from "./rows";
import { watchedSet, watchlistSet } from "./watchState";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { LiveChannelRail, useLiveRails } from "./LiveRails";
import { PlaylistHomeRows } from "../playlists/PlaylistHomeRows";
import { NowPlayingBar } from "../player/NowPlayingBar";

const DEFAULT_RAILS: [id: string, title: string][] = [
  ["provider:trending_tv", "Hot TV Shows"],
  ["provider:now_playing", "In Theaters"],
  ["provider:airing_today", "New Episodes"],
  ["provider:top_rated_movie", "Hall of Fame"],
  ["provider:top_rated_tv", "Best of TV"],
];

/** Input by which the user moves the page themselves. */
const USER_MOVES = ["wheel", "touchmove", "keydown", "pointerdown"] as const;
const SCROLL_KEYS = new Set(["ArrowDown", "ArrowUp", "PageDown", "PageUp", "Home", "End", " "]);

function savedScroll(): number {
  const n = Number(sessionStore.get(sessionKeys.homeScrollY));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

function saveScroll(): void {
  sessionStore.set(sessionKeys.homeScrollY, String(Math.max(0, Math.round(globalThis.scrollY ?? 0))));
}

/**
 * Keeps Home's scroll position in session storage. It is saved on every scroll and once more as
 * Home is taken down — in a layout cleanup, which runs while Home's rows are still in the
 * document, before the next screen's shorter page moves the window. A saved position is
 * brought back once `drawn`: the feed's rows (not the skeleton), the live rails and the pinned
 * playlist rows are all on screen, since the later ones sit above the catalogue rails and
 * would push a place restored earlier down the page. Until then nothing is saved, so a shorter
 * page cannot overwrite it. Choosing Home again drops it, and so does the user moving the page
 * (wheel, touch, scroll keys, a press on the scroll bar) while the later rows come: the place
 * they moved to stands and is saved from then on.
 */
function useHomeScroll(drawn: boolean): void {
  const pending = useRef(savedScroll());

  useLayoutEffect(() => {
    const onScroll = () => {
      if (pending.current === 0) saveScroll();
    };
    const onReselect = () => {
      pending.current = 0;
      globalThis.scrollTo?.(0, 0);
    };
    const onUserMove = (event: Event) => {
      if (pending.current === 0) return;
      if (event.type === "keydown" && !SCROLL_KEYS.has((event as KeyboardEvent).key)) return;
      // a press on the window's scroll bar lands on the document itself
      if (event.type === "pointerdown" && event.target !== document.documentElement) return;
      pending.current = 0;
    };
    globalThis.addEventListener("scroll", onScroll, { passive: true });
    globalThis.addEventListener(windowEvents.homeReselect, onReselect);
    for (const name of USER_MOVES) globalThis.addEventListener(name, onUserMove, { passive: true, capture: true });
    return () => {
      onScroll();
      globalThis.removeEventListener("scroll", onScroll);
      globalThis.removeEventListener(windowEvents.homeReselect, onReselect);
      for (const name of USER_MOVES) globalThis.removeEventListener(name, onUserMove, { capture: true });
    };
  }, []);

  useLayoutEffect(() => {
    if (!drawn || pending.current === 0) return;
    const y = pending.current;
    pending.current = 0;
    globalThis.scrollTo?.(0, y);
  }, [drawn]);
}

/** The home screen in every state, with the now-playing bar of a stream left on the way home. */
export function HomeScreen() {
  return (
    <>
      <HomeContent />
      <NowPlayingBar />
    </>
  );
}

function HomeContent() {
  const [rows, setRows] = useState<CatalogRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [fromCache, setFromCache] = useState(false);
  const [partial, setPartial] = useState(false);
  const [layout, setLayout] = useState<CatalogLayout>({ order: [], hidden: [] });
  const [customizing, setCustomizing] = useState(false);
  const [clearingId, setClearingId] = useState<string | null>(null);
  // the newest load: an older one's answers and its end are dropped; ended with the screen
  const [loads] = useState(() => new Subject());
  const shown = useRef<CatalogRow[]>([]);
  shown.current = rows;
  const liveRails = useLiveRails();
  const [playlistRowsDrawn, setPlaylistRowsDrawn] = useState(false);
  const notePlaylistRowsDrawn = useCallback(() => setPlaylistRowsDrawn(true), []);

  const load = useCallback((force: boolean) => {
    const run = loads.renew();
    setLoading(true);
    setRefreshing(force);
    setError(null);
    const apply = (answer: HomeAnswer, final: boolean) => {
      // the rows drawn so far as the marks now stand: a title taken off meanwhile stays off
      const drawnRows = personalRowsAsMarked(shown.current, { onWatchlist: watchlistSet.has, watched: watchedSet.has });
      let next = personalRowMerge(drawnRows, answer.rows, answer.partial);
      if (final && answer.partial) next = keepShownProviderRows(shown.current, next);
      setRows(next);
      setFromCache(answer.fromCache);
      setPartial(answer.partial);
    };
    run.guard(loadHome(force, run.bind((update: HomeAnswer) => apply(update, false)))).then(
      (answer) => {
        apply(answer, true);
        setLoading(false);
        setRefreshing(false);
      },
      (e) => {
        setError(errorText(e));
        setLoading(false);
        setRefreshing(false);
      },
    );
  }, [loads]);

  useEffect(() => {
    load(false);
    readCatalogLayout(profileIdOf(currentSession())).then(setLayout, () => undefined);
    const stop = subscribeEvent<{ changed?: unknown }>("brivanta://tracker-sync", (event) => {
      if (event.payload?.changed === true) load(true);
    }, () => undefined);
    return () => {
      loads.end();
      stop();
    };
  }, [load, loads]);

  const cw = rows.find((r) => r.id === ROW.continueWatching && r.items.length > 0);
  const watchlist = rows.find((r) => r.id === ROW.watchlist && r.items.length > 0);
  const feedCatalogue = useMemo(() => catalogueRows(rows), [rows]);
  const catalogue = useMemo(() => orderByLayout(feedCatalogue, layout), [feedCatalogue, layout]);
  const slides = useMemo(() => featuredTitles(rows, new Date().getFullYear()), [rows]);
  const view = homeView({ loading, rows, error, partial });
  useHomeScroll(view.kind === "rows" && !loading && liveRails.settled && playlistRowsDrawn);
  const profileId = profileIdOf(currentSession());

  const clear = async (item: TitleCard) => {
    if (clearingId) return;
    setClearingId(item.id);
    try {
      await clearWatching(item);
      setRows((list) => list.map((r) => (r.id === ROW.continueWatching ? { ...r, items: r.items.filter((i) => i.id !== item.id) } : r)));
      toastSuccess(`Cleared watching for “${item.title}”`);
    } catch (e) {
      toastError(errorText(e) || "Could not clear watching", "Clear watching");
    } finally {
      setClearingId(null);
    }
  };

  const toolbar = (
    <div className="home-toolbar">
      <span className="chip">{fromCache ? "cache" : "network"}</span>
      {partial && <span className="chip chip--warn">partial</span>}
      {feedCatalogue.length > 0 && profileId && (
        <button type="button" className="btn" onClick={() => setCustomizing(true)}>
          Customize
        </button>
      )}
      <button type="button" className="btn" disabled={refreshing} onClick={() => load(true)}>
        {refreshing ? "Refreshing…" : "Refresh"}
      </button>
    </div>
  );

  if (view.kind === "loading") {
    return (
      <div data-screen="home" className="browse-screen home-screen home-screen--plain">
        <LoadingMark label="Loading Home…" />
        <SkeletonRail count={4} wide />
        <SkeletonRail count={8} />
        {DEFAULT_RAILS.map(([id, title]) => (
          <SkeletonRail key={id} title={title} count={8} />
        ))}
      </div>
    );
  }
  if (view.kind === "failed") {
    return (
      <div data-screen="home" className="browse-screen home-screen home-screen--plain home-screen--failed">
        <h1>Home</h1>
        <button type="button" className="btn btn--primary" onClick={() => load(true)}>
          Retry
        </button>
        <ErrorLine>{view.message}</ErrorLine>
        <p className="muted">If catalogs stay empty, check TMDB key / network, or clear offline cache in Settings → Storage.</p>
      </div>
    );
  }
  if (view.kind === "empty") {
    return (
      <div data-screen="home" className="browse-screen home-screen">
        <div className="home-strip">
          <h1>Home</h1>
          {toolbar}
        </div>
        <div className="empty-state">
          <h2>Nothing on Home yet</h2>
          <p className="muted">Watch something to fill Continue Watching, or browse Discover and Search for titles.</p>
          <div className="empty-state__links">
            <Link className="btn" to="/discover">
              Discover
            </Link>
            <Link className="btn" to="/search">
              Search
            </Link>
          </div>
        </div>
      </div>
    );
  }

  const present = new Set(rows.map((r) => r.id));
  return (
    <div data-screen="home" className="browse-screen home-screen">
      {slides.length > 0 ? (
        <FeaturedCarousel slides={slides} toolbar={toolbar} />
      ) : (
        <div className="home-strip">
          <h1>Home</h1>
          {toolbar}
        </div>
      )}
      {view.partialBanner && (
        <div className="notice-line home-banner" role="status">
          {PARTIAL_BANNER}
        </div>
      )}
      {cw ? <Rail row={cw} variant="continue" onClear={(item) => void clear(item)} clearing={clearingId !== null} /> : loading && <SkeletonRail count={4} wide />}
      {liveRails.mine && <LiveChannelRail rail={liveRails.mine} />}
      {watchlist ? <Rail row={watchlist} /> : loading && <SkeletonRail count={8} />}
      {liveRails.categories.map((rail) => (
        <LiveChannelRail key={rail.id} rail={rail} />
      ))}
      <PlaylistHomeRows onDrawn={notePlaylistRowsDrawn} />
      {catalogue.map((row) => (
        <Rail key={row.id} row={row} />
      ))}
      {loading && DEFAULT_RAILS.filter(([id]) => !present.has(id)).map(([id, title]) => <SkeletonRail key={id} title={title} count={8} />)}
      {customizing && (
        <CustomizeDialog
          rows={orderByLayout(feedCatalogue, { order: layout.order, hidden: [] })}
          feedRows={feedCatalogue}
          layout={layout}
          onClose={() => setCustomizing(false)}
          onSave={(next) => {
            writeCatalogLayout(profileId, next).then(
              () => {
                setLayout(next);
                setCustomizing(false);
                toastSuccess("Catalog layout saved for this profile");
              },
              (e) => toastError(errorText(e)),
            );
          }}
        />
      )}
    </div>
  );
}
