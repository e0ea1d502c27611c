// Discover (routes "/discover/movie" and "/discover/tv"): the cloud's rails for the media
// type above a TMDB discover grid filtered by genre, sort, year and rating.

import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { discoverCloudRails, discoverFetch, discoverGenres, type CatalogRow } from "../../api/catalog";
import { LoadingMark } from "../../components/Brand";
import { readDeviceRecord, readProfileRecord } from "../../core/prefs";
import { currentSession, profileIdOf, restoreSession } from "../../core/session";
import { blockedGenreIds, discoverMediaType, RATING_CHOICES, SORT_CHOICES, yearBounds, YEAR_CHOICES } from "./filters";
import { FilterSelect, numberChoices, numberOf, type Choice } from "./FilterSelect";
import { PosterGrid, Rail } from "./Rail";
import { LoadMore, usePagedTitles } from "./usePagedTitles";

export function DiscoverScreen() {
  const { kind } = useParams();
  const navigate = useNavigate();
  const mediaType = discoverMediaType(kind);
  const [sortBy, setSortBy] = useState<string | null>(null);
  const [blocked, setBlocked] = useState<Set<number>>(new Set());
  const [genres, setGenres] = useState<Choice[]>([]);
  const [rails, setRails] = useState<CatalogRow[]>([]);
  const [genre, setGenre] = useState("");
  const [year, setYear] = useState("");
  const [rating, setRating] = useState("");

  // The first query waits for the stored sort.
  useEffect(() => {
    readDeviceRecord("browseSort").then(
      (record) => setSortBy(typeof record.sortBy === "string" ? record.sortBy : "popularity.desc"),
      () => setSortBy("popularity.desc"),
    );
  }, []);

  useEffect(() => {
    let alive = true;
    setGenres([]);
    setRails([]);
    (async () => {
      const session = currentSession() ?? (await restoreSession());
      const content = await readProfileRecord(profileIdOf(session), "content").catch(() => null);
      const ids = blockedGenreIds(content ?? { blockedMovieGenreIds: [], blockedTvGenreIds: [] }, mediaType, session?.isKidProfile === true);
      if (!alive) return;
      setBlocked(ids);
      setGenre((g) => (g !== "" && ids.has(Number(g)) ? "" : g));
      discoverGenres(mediaType).then(
        (answer) => alive && setGenres((answer.genres ?? []).filter((g) => !ids.has(g.id)).map((g) => ({ label: g.name, value: String(g.id) }))),
        () => undefined,
      );
    })();
    discoverCloudRails(mediaType).then(
      (list) => alive && setRails(Array.isArray(list) ? list.filter((r) => r.items?.length > 0) : []),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [mediaType]);

  const genreId = genre !== "" && !blocked.has(Number(genre)) ? Number(genre) : null;
  const bounds = yearBounds(numberOf(year));
  const minRating = numberOf(rating);
  const key = sortBy === null ? null : JSON.stringify([mediaType, sortBy, genreId, bounds, minRating]);
  const paged = usePagedTitles(key, async (page) => {
    const answer = await discoverFetch({ mediaType, page, sortBy, genreId, ...bounds, voteAverageMin: minRating });
    return { items: answer.items ?? [], hasMore: answer.page < answer.totalPages, meta: null };
  });

  const switchType = (next: "movie" | "tv") => {
    if (next !== mediaType) navigate(`/discover/${next}`, { replace: true });
  };

  return (
    <div className="browse-screen discover-screen">
      <div className="screen-head">
        <h1>Discover</h1>
        <div className="tabs" role="tablist">
          <button type="button" role="tab" className="tab" aria-selected={mediaType === "movie"} onClick={() => switchType("movie")}>
            Movies
          </button>
          <button type="button" role="tab" className="tab" aria-selected={mediaType === "tv"} onClick={() => switchType("tv")}>
            Shows
          </button>
        </div>
      </div>
      {rails.map((row) => (
        <Rail key={row.id} row={row} />
      ))}
      <div className="filter-bar">
        <FilterSelect label="Genre" value={genreId === null ? "" : String(genreId)} choices={[{ label: "All", value: "" }, ...genres]} onChange={setGenre} />
        <FilterSelect label="Sort" value={sortBy ?? "popularity.desc"} choices={SORT_CHOICES} onChange={setSortBy} />
        <FilterSelect label="Year" value={year} choices={numberChoices(YEAR_CHOICES)} onChange={setYear} />
        <FilterSelect label="Rating" value={rating} choices={numberChoices(RATING_CHOICES)} onChange={setRating} />
      </div>
      {paged.loading || key === null ? (
        <LoadingMark label="Loading Discover…" />
      ) : paged.error && paged.items.length === 0 ? (
        <div className="error-line" role="alert">
          {paged.error}
        </div>
      ) : paged.items.length === 0 ? (
        <p className="muted">No titles for this filter. Try another year, rating, or genre.</p>
      ) : (
        <PosterGrid items={paged.items} />
      )}
      <LoadMore paged={paged} />
    </div>
  );
}
