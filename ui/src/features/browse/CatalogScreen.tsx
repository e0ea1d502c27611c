// The catalogue page (route "/catalog/" + row id): every title of one row, Continue Watching
// and the watchlist from the home feed, other rows page by page from catalog_browse, with a
// switcher between the rows that have a page and filters over the loaded titles.

import { useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router-dom";
import { catalogBrowse, discoverGenres, type CatalogRow, type TitleCard } from "./catalog";
import { LoadingMark } from "../../shared/components/Brand";
import { readCatalogLayout, readProfileRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { blockedGenreIds, genreNamesOf, passesFilter, RATING_CHOICES, YEAR_CHOICES } from "./filters";
import { FilterSelect, numberChoices, numberOf, type Choice } from "./FilterSelect";
import { clearWatching, loadHome } from "./homeFeed";
import { PosterGrid } from "./Rail";
import { catalogRouteOf, catalogueRows, orderByLayout, ROW } from "./rows";
import { LoadMore, usePagedTitles, type PageAnswer } from "./usePagedTitles";
import { useWatchState } from "./useWatchState";
import { watchlistSet } from "./watchState";
import { ErrorLine } from "../../shared/components/ErrorLine";

interface CatalogMeta {
  title: string;
  mediaType: string | null;
  orderLabel: string | null;
  totalResults: number | null;
}

const PERSONAL_PAGES: readonly string[] = [ROW.continueWatching, ROW.watchlist];

function sharedType(items: TitleCard[]): string | null {
  const types = new Set(items.map((i) => i.type));
  return types.size === 1 ? [...types][0] : null;
}

async function homeRowPage(rowId: string): Promise<PageAnswer<CatalogMeta>> {
  const home = await loadHome(false);
  const row = home.rows.find((r) => r.id === rowId);
  if (!row || row.items.length === 0) throw "This list is empty";
  return { items: row.items, hasMore: false, meta: { title: row.title, mediaType: sharedType(row.items), orderLabel: null, totalResults: row.items.length } };
}

async function browsePage(rowId: string, page: number): Promise<PageAnswer<CatalogMeta>> {
  const answer = await catalogBrowse(rowId, page);
  return {
    items: answer.items ?? [],
    hasMore: answer.hasMore === true,
    page: answer.page,
    meta: { title: answer.title, mediaType: answer.mediaType ?? null, orderLabel: answer.orderLabel ?? null, totalResults: answer.totalResults ?? null },
  };
}

/** The rows with a catalogue page: Continue Watching, the watchlist, then the catalogue rows in layout order. */
function switcherRows(rows: CatalogRow[], layoutRows: CatalogRow[]): CatalogRow[] {
  const personal = PERSONAL_PAGES.map((id) => rows.find((r) => r.id === id && r.items.length > 0)).filter((r): r is CatalogRow => !!r);
  return [...personal, ...layoutRows.filter((r) => catalogRouteOf(r.id) !== null)];
}

function isShows(mediaType: string | null): boolean {
  return mediaType === "tv" || mediaType === "series";
}

/**
 * Whether the watchlist set stands emptied by a reset — it went to nothing from more than one
 * title at once — rather than by removals; it stops being one once the set holds a title again.
 */
function useWatchlistReset(): boolean {
  const seen = useRef({ size: watchlistSet.size(), reset: false });
  const size = watchlistSet.size();
  const last = seen.current;
  if (size !== last.size) seen.current = { size, reset: size === 0 ? last.size > 1 || last.reset : false };
  return seen.current.reset;
}

export function CatalogScreen() {
  useWatchState();
  const { rowId = "" } = useParams();
  const navigate = useNavigate();
  const location = useLocation();
  const personal = PERSONAL_PAGES.includes(rowId);
  const paged = usePagedTitles<CatalogMeta>(rowId, (page) => (personal ? homeRowPage(rowId) : browsePage(rowId, page)), true);
  const [switcher, setSwitcher] = useState<CatalogRow[]>([]);
  const [genreChoices, setGenreChoices] = useState<Choice[]>([]);
  const [genre, setGenre] = useState("");
  const [year, setYear] = useState("");
  const [rating, setRating] = useState("");
  const { busy: clearing, run } = useBusyAction();
  const [clearError, setClearError] = useState<string | null>(null);
  const [cleared, setCleared] = useState<Set<string>>(new Set());
  const watchlistReset = useWatchlistReset();
  const screen = useSubject();

  useEffect(() => {
    const lease = screen.lease();
    lease
      .guard(Promise.all([loadHome(false), readCatalogLayout(profileIdOf(currentSession())).catch(() => ({ order: [], hidden: [] }))]))
      .then(([home, layout]) => setSwitcher(switcherRows(home.rows, orderByLayout(catalogueRows(home.rows), layout))), () => undefined);
  }, [screen]);

  useEffect(() => {
    setGenre("");
    setYear("");
    setRating("");
    setCleared(new Set());
    setClearError(null);
  }, [rowId]);

  // On the watchlist page a title is shown while the watchlist set holds it: it leaves as soon
  // as a removal takes it out and comes back when a failed removal puts it back. A set emptied
  // by a reset leaves the page as it was.
  const onWatchlist = (item: TitleCard) => rowId !== ROW.watchlist || watchlistReset || watchlistSet.has(item.id);
  const items = paged.items.filter((i) => !cleared.has(i.id) && onWatchlist(i));
  const meta = paged.meta;
  const mediaType = meta?.mediaType ?? null;
  const withGenreIds = items.some((i) => (i.genreIds?.length ?? 0) > 0);
  const genreType = withGenreIds && mediaType ? (isShows(mediaType) ? "tv" : "movie") : null;
  const genreLists = useSubject(genreType);

  useEffect(() => {
    if (!genreType) {
      setGenreChoices([]);
      return;
    }
    const lease = genreLists.lease();
    const session = currentSession();
    lease.guard(Promise.all([discoverGenres(genreType), readProfileRecord(profileIdOf(session), "content")])).then(
      ([answer, content]) => {
        const blocked = blockedGenreIds(content, genreType, session?.isKidProfile === true);
        setGenreChoices((answer.genres ?? []).filter((g) => !blocked.has(g.id)).map((g) => ({ label: g.name, value: String(g.id) })));
      },
      () => setGenreChoices([]),
    );
  }, [genreLists, genreType]);

  const genres: Choice[] = withGenreIds ? genreChoices : genreNamesOf(items).map((g) => ({ label: g, value: g }));
  const filter = {
    genre: genre === "" ? null : withGenreIds ? Number(genre) : genre,
    year: numberOf(year),
    rating: numberOf(rating),
  };
  const shown = useMemo(() => items.filter((i) => passesFilter(i, filter)), [items, filter.genre, filter.year, filter.rating]); // eslint-disable-line react-hooks/exhaustive-deps

  const clear = async (item: TitleCard) => {
    if (clearing) return;
    setClearError(null);
    await run(async () => {
      await clearWatching(item);
      setCleared((set) => new Set([...set, item.id]));
    }, (text) => setClearError(text || "Could not clear watching"));
  };

  const back = () => (location.key !== "default" ? navigate(-1) : navigate("/"));
  const count = personal ? items.length : meta?.totalResults ?? null;
  const continuing = rowId === ROW.continueWatching;

  return (
    <div className="browse-screen catalog-screen">
      <div className="screen-head">
        <button type="button" className="btn btn--back" onClick={back}>
          Back
        </button>
        {switcher.length > 0 && (
          <FilterSelect
            label="Catalog"
            value={rowId}
            choices={[...(switcher.some((r) => r.id === rowId) ? [] : [{ label: meta?.title || "Catalog", value: rowId }]), ...switcher.map((r) => ({ label: r.title, value: r.id }))]}
            onChange={(id) => navigate(`/catalog/${encodeURIComponent(id)}`, { replace: true })}
          />
        )}
      </div>
      <div className="catalog-heading">
        <h1>{meta?.title || "Catalog"}</h1>
        {mediaType && <span className="badge">{isShows(mediaType) ? "Shows" : "Movies"}</span>}
        {meta && count !== null && <span className="badge">{`${count} titles`}</span>}
        {meta?.orderLabel && <span className="muted">{`Order: ${meta.orderLabel}`}</span>}
      </div>
      {items.length > 0 && (
        <div className="filter-bar">
          {genres.length > 0 && <FilterSelect label="Genre" value={genre} choices={[{ label: "All", value: "" }, ...genres]} onChange={setGenre} />}
          {items.some((i) => typeof i.year === "number") && <FilterSelect label="Year" value={year} choices={numberChoices(YEAR_CHOICES)} onChange={setYear} />}
          {items.some((i) => typeof i.ratingTmdb === "number") && <FilterSelect label="Rating" value={rating} choices={numberChoices(RATING_CHOICES)} onChange={setRating} />}
        </div>
      )}
      {clearError && <ErrorLine>{clearError}</ErrorLine>}
      {paged.loading ? (
        <LoadingMark label="Loading catalog…" />
      ) : paged.error && items.length === 0 ? (
        <ErrorLine>{paged.error}</ErrorLine>
      ) : shown.length === 0 ? (
        <p className="muted">{rowId === ROW.watchlist && items.length === 0 ? "Nothing on your watchlist." : "No titles for this filter. Try another year, rating, or genre."}</p>
      ) : (
        <PosterGrid items={shown} variant={continuing ? "continue" : "poster"} onClear={continuing ? (item) => void clear(item) : undefined} clearing={clearing} />
      )}
      {!personal && <LoadMore paged={paged} />}
    </div>
  );
}
