// Discover (routes "/discover/movie" and "/discover/tv"): the cloud's rails for the media
// type above a TMDB discover grid filtered by genre, sort, year and rating, or, when the
// media-source playlist has on-demand titles of the type, above its playlist mode.

import { useEffect, useState } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router-dom";
import { PlaylistMode } from "../playlists/PlaylistMode";
import { vodAvailable, vodKindOf } from "../playlists/vod";
import { discoverCloudRails, discoverFetch, discoverGenres, type CatalogRow } from "./catalog";
import { LoadingMark } from "../../shared/components/Brand";
import { readDeviceRecord, readProfileRecord } from "../../shared/prefs";
import { currentSession, profileIdOf, restoreSession } from "../../shared/session";
import { useSubject } from "../../shared/useSubject";
import { blockedGenreIds, discoverMediaType, RATING_CHOICES, SORT_CHOICES, yearBounds, YEAR_CHOICES } from "./filters";
import { FilterSelect, numberChoices, numberOf, type Choice } from "./FilterSelect";
import { PosterGrid, Rail } from "./Rail";
import { LoadMore, usePagedTitles } from "./usePagedTitles";
import { ErrorLine } from "../../shared/components/ErrorLine";

export function DiscoverScreen() {
  const { kind } = useParams();
  const navigate = useNavigate();
  const mediaType = discoverMediaType(kind);
  const [params, setParams] = useSearchParams();
  const category = params.get("category") || null;
  // null until known
  const [playlistOffered, setPlaylistOffered] = useState<boolean | null>(null);
  const [mode, setMode] = useState<"tmdb" | "playlist">(category ? "playlist" : "tmdb");
  const [sortBy, setSortBy] = useState<string | null>(null);
  const [blocked, setBlocked] = useState<Set<number>>(new Set());
  // the media type the lists below are asked for: another type, or leaving, drops their answers
  const lists = useSubject(mediaType);
  // the genre choices of the media type they were asked for; null until they are known
  const [genreList, setGenreList] = useState<{ mediaType: "movie" | "tv"; choices: Choice[] } | null>(null);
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
    const lease = lists.lease();
    setGenreList(null);
    setRails([]);
    (async () => {
      const session = currentSession() ?? (await lease.guard(restoreSession()));
      const content = await lease.guard(readProfileRecord(profileIdOf(session), "content").catch(() => null));
      const ids = blockedGenreIds(content ?? { blockedMovieGenreIds: [], blockedTvGenreIds: [] }, mediaType, session?.isKidProfile === true);
      setBlocked(ids);
      setGenre((g) => (g !== "" && ids.has(Number(g)) ? "" : g));
      // A failed list leaves only "All".
      lease.guard(discoverGenres(mediaType).catch(() => ({ genres: [] }))).then((answer) =>
        setGenreList({
          mediaType,
          choices: (answer.genres ?? []).filter((g) => !ids.has(g.id)).map((g) => ({ label: g.name, value: String(g.id) })),
        }),
      );
    })();
    lease.guard(discoverCloudRails(mediaType)).then(
      (list) => setRails(Array.isArray(list) ? list.filter((r) => r.items?.length > 0) : []),
      () => undefined,
    );
  }, [lists, mediaType]);

  // The playlist mode is offered when the playlist has titles of the type, never to a kids profile.
  useEffect(() => {
    const lease = lists.lease();
    setPlaylistOffered(null);
    (async () => {
      const session = currentSession() ?? (await lease.guard(restoreSession()));
      if (session?.isKidProfile === true) return setPlaylistOffered(false);
      const answer = await lease.guard(vodAvailable(vodKindOf(mediaType)));
      setPlaylistOffered(answer.available && !answer.hidden);
    })();
  }, [lists, mediaType]);

  // A category in the address (such as a home row's "View all") opens the playlist mode.
  useEffect(() => {
    if (category) setMode("playlist");
  }, [category]);

  const playlistMode = playlistOffered === true && mode === "playlist";
  // The TMDB grid waits while a requested playlist mode may still be offered.
  const tmdbWaits = mode === "playlist" && playlistOffered !== false;
  const writeCategory = (key: string) =>
    setParams(
      (old) => {
        const next = new URLSearchParams(old);
        next.set("category", key);
        return next;
      },
      { replace: true },
    );

  // A genre chosen for one media type holds for another only when that type lists it too:
  // until the type's genres are known the grid waits, and a genre they lack is dropped.
  const genres = genreList?.mediaType === mediaType ? genreList.choices : null;
  const genrePending = genre !== "" && genres === null;
  const genreListed = genre !== "" && genres !== null && genres.some((g) => g.value === genre);
  useEffect(() => {
    if (genre !== "" && genres !== null && !genreListed) setGenre("");
  }, [genre, genres, genreListed]);
  const genreId = genreListed && !blocked.has(Number(genre)) ? Number(genre) : null;
  const bounds = yearBounds(numberOf(year));
  const minRating = numberOf(rating);
  const key = sortBy === null || tmdbWaits || genrePending ? null : JSON.stringify([mediaType, sortBy, genreId, bounds, minRating]);
  const paged = usePagedTitles(key, async (page) => {
    const answer = await discoverFetch({ mediaType, page, sortBy, genreId, ...bounds, voteAverageMin: minRating });
    return { items: answer.items ?? [], hasMore: answer.page < answer.totalPages, meta: null, page: answer.page };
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
        {playlistOffered === true && (
          <div className="tabs" role="tablist">
            <button type="button" role="tab" className="tab" aria-selected={!playlistMode} onClick={() => setMode("tmdb")}>
              Genres
            </button>
            <button type="button" role="tab" className="tab" aria-selected={playlistMode} onClick={() => setMode("playlist")}>
              Playlist
            </button>
          </div>
        )}
      </div>
      {rails.map((row) => (
        <Rail key={row.id} row={row} />
      ))}
      {playlistMode ? (
        <PlaylistMode kind={vodKindOf(mediaType)} category={category} onCategory={writeCategory} />
      ) : (
        <>
          <div className="filter-bar">
            <FilterSelect label="Genre" value={genreId === null ? "" : String(genreId)} choices={[{ label: "All", value: "" }, ...(genres ?? [])]} onChange={setGenre} />
            <FilterSelect label="Sort" value={sortBy ?? "popularity.desc"} choices={SORT_CHOICES} onChange={setSortBy} />
            <FilterSelect label="Year" value={year} choices={numberChoices(YEAR_CHOICES)} onChange={setYear} />
            <FilterSelect label="Rating" value={rating} choices={numberChoices(RATING_CHOICES)} onChange={setRating} />
          </div>
          {paged.loading || key === null ? (
            <LoadingMark label="Loading Discover…" />
          ) : paged.error && paged.items.length === 0 ? (
            <ErrorLine>{paged.error}</ErrorLine>
          ) : paged.items.length === 0 ? (
            <p className="muted">No titles for this filter. Try another year, rating, or genre.</p>
          ) : (
            <PosterGrid items={paged.items} />
          )}
          <LoadMore paged={paged} />
        </>
      )}
    </div>
  );
}
