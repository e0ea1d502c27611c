// Title detail (route "/detail/" + id): a hero with artwork, facts and actions, then the
// episodes of the chosen season, trailers, cast and crew, and similar titles. It decides
// which episode Play starts and whether it resumes, and marks single episodes watched.

import { useEffect, useMemo, useRef, useState } from "react";
import { Link, useLocation, useNavigate, useParams } from "react-router-dom";
import { detailSeasonFetch, type SeasonRecord, type TitleCard } from "../browse/catalog";
import { guestLibraryGet, watchedList } from "../library/library";
import { errorText, openUrl } from "../../shared/bridge";
import { Artwork, PosterImage } from "../browse/Artwork";
import { RailScroller } from "../../shared/components/RailScroller";
import { handlePictureError } from "../../shared/brand";
import { currentSession, profileLease, restoreSession, sessionKindOf, type PageSession } from "../../shared/session";
import { Subject } from "../../shared/subject";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { isTitleWatched, onDetailRewrite, toggleWatched, toggleWatchlist, type WatchedEntry } from "../browse/homeFeed";
import { detailRoute } from "../browse/play";
import { usePlaybackStart } from "../streams/usePlaybackStart";
import { useWatchState } from "../browse/useWatchState";
import { watchedSet } from "../browse/watchState";
import { loadDetail, loadRecommendations, withSeason, type DetailRecord } from "./detailStore";
import {
  episodeCode,
  episodeProgressOf,
  fitToSeason,
  minutesLeft,
  playLabel,
  playRuntimeOf,
  resumeTarget,
  seasonOpening,
  type EpisodeChoice,
  type ProgressFields,
} from "./resume";
import { trailerPage, trailerStill } from "./trailerLinks";
import { afterMarkedWatched } from "./watchedRecord";
import { ErrorLine } from "../../shared/components/ErrorLine";

const NO_WATCHED_KEYS: ReadonlySet<string> = new Set();
const MAX_GENRES = 4;

function navProgress(state: unknown): ProgressFields | null {
  if (!state || typeof state !== "object") return null;
  const s = state as Record<string, unknown>;
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
  return { progress: num(s.progress), season: num(s.season), episode: num(s.episode) };
}

function episodeNumbersOf(season: SeasonRecord | undefined): number[] {
  return (season?.episodes ?? []).map((e) => e.episodeNumber);
}

/** The season's name and, when its episode count is known (0 included), the count. */
function seasonLabel(s: SeasonRecord): string {
  const name = s.name?.trim() || `Season ${s.seasonNumber}`;
  return typeof s.episodeCount === "number" ? `${name} (${s.episodeCount})` : name;
}

function ProgressBar({ percent, minutes }: { percent: number; minutes: number | null }) {
  const rounded = Math.round(percent);
  return (
    <span className="progress-bar" role="img" aria-label={`Played ${rounded} percent${minutes !== null ? `, ${minutes} minutes left` : ""}`}>
      <span className="progress-bar__fill" style={{ width: `${Math.min(100, rounded)}%` }} />
    </span>
  );
}

/** The chosen season's fetch: loading (no error yet) or failed, for that season only. */
interface SeasonFetch {
  season: number;
  error: string | null;
}

/**
 * The screen is about one title: the route draws it anew for each id, and every answer it
 * waits for (the record, the watched list, recommendations, a season, a toggle) is guarded
 * by a lease on this title, so nothing of an earlier title is shown or written here.
 */
export function DetailScreen() {
  useWatchState();
  const { id = "" } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const start = usePlaybackStart();
  const title = useSubject(id);
  const [record, setRecord] = useState<DetailRecord | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [session, setLocalSession] = useState<PageSession | null>(currentSession());
  const [watched, setWatched] = useState<WatchedEntry[]>([]);
  // how many watched lists a mark has answered here: such a list is newer than the one a load
  // asked for before it, which then is dropped
  const marks = useRef(0);
  const [note, setNote] = useState<string | null>(null);
  const [picked, setPicked] = useState<EpisodeChoice | null>(null);
  const [seasonFetch, setSeasonFetch] = useState<SeasonFetch | null>(null);
  const [seasonAttempt, setSeasonAttempt] = useState(0);
  const [fetchedSeasons, setFetchedSeasons] = useState<ReadonlySet<number>>(() => new Set());
  const [recommendations, setRecommendations] = useState<TitleCard[]>([]);
  // a toggle is about the profile in use as well: it ends, unseen, once another profile is
  // in use, and the toggles are free again
  const { busy: running, run } = useBusyAction(profileLease);
  const [attempt, setAttempt] = useState(0);
  const nav = useMemo(() => navProgress(location.state), [location.state]);

  // Each load (the first, and each "Try again") is its own run; a newer run or the title's
  // end drops what an older one still waits for.
  useEffect(() => {
    const load = new Subject();
    const lease = load.lease();
    globalThis.scrollTo?.(0, 0);
    setLoading(true);
    setError(null);
    (async () => {
      const s = currentSession() ?? (await lease.guard(restoreSession()));
      setLocalSession(s);
      let found: DetailRecord | null = null;
      try {
        found = await lease.guard(loadDetail(id));
        if (!found) setError("Title not found");
        setRecord(found);
      } catch (e) {
        setRecord(null);
        setError(errorText(e));
      }
      setLoading(false);
      if (found) void lease.guard(loadRecommendations(id)).then(setRecommendations);
      const kind = sessionKindOf(s);
      const marksBefore = marks.current;
      const unmarked = <A extends unknown[]>(fn: (...args: A) => void) => (...args: A) => {
        if (marks.current === marksBefore) fn(...args);
      };
      if (kind === "guest") {
        lease.guard(guestLibraryGet()).then(
          unmarked((lib) => setWatched(lib.watched ?? [])),
          unmarked(() => setWatched([])),
        );
      } else if (kind === "account" && s?.profileId) {
        lease.guard(watchedList()).then(
          unmarked((list) => setWatched(list ?? [])),
          unmarked((e) => setNote(errorText(e))),
        );
      } else setWatched([]);
    })();
    return () => load.end();
  }, [id, attempt]);

  // A watchlist state stored for this title while the screen is up (by a toggle asked here, or
  // one asked on an earlier screen of the title that answers only now) is the one shown.
  useEffect(
    () =>
      onDetailRewrite((ids, patch) => {
        if (!("inWatchlist" in patch)) return;
        setRecord((r) =>
          r && (ids.includes(id) || ids.includes(r.id))
            ? { ...r, inWatchlist: patch.inWatchlist === true, watchlistId: typeof patch.watchlistId === "string" ? patch.watchlistId : null }
            : r,
        );
      }),
    [id],
  );

  const type = record?.type === "series" ? "series" : "movie";
  const seasons = record?.seasons ?? [];
  const target = useMemo(
    () => (record ? resumeTarget(type, record, nav, seasons, NO_WATCHED_KEYS) : null),
    [record, type, nav, seasons],
  );
  // The user's pick, else the resume target; a season fetched here fits it to the episodes it lists.
  const followed = picked ?? (target ? { season: target.season, episode: target.episode } : { season: 1, episode: 1 });
  const chosenSeason = seasons.find((s) => s.seasonNumber === followed.season);
  const chosen = chosenSeason && fetchedSeasons.has(followed.season) ? fitToSeason(followed, episodeNumbersOf(chosenSeason), target) : followed;
  const seasonShown = seasonFetch?.season === chosen.season ? seasonFetch : null;

  // The chosen season's episodes load when the record does not have them yet; choosing
  // another season, or the title's end, drops the answer.
  const seasonNumber = chosenSeason?.seasonNumber ?? null;
  const seasonHasEpisodes = (chosenSeason?.episodes?.length ?? 0) > 0;
  useEffect(() => {
    const tmdb = record?.tmdb;
    if (!tmdb || type !== "series" || seasonNumber === null || seasonHasEpisodes) return;
    const seasonRun = new Subject();
    const lease = seasonRun.lease();
    setSeasonFetch({ season: seasonNumber, error: null });
    lease.guard(detailSeasonFetch(tmdb, seasonNumber)).then(
      (season) => {
        setSeasonFetch(null);
        setFetchedSeasons((known) => new Set(known).add(seasonNumber));
        setRecord((r) => (r ? { ...r, seasons: withSeason(r.seasons, season) } : r));
      },
      (e) => setSeasonFetch({ season: seasonNumber, error: errorText(e) }),
    );
    return () => seasonRun.end();
  }, [record?.tmdb, type, seasonNumber, seasonHasEpisodes, seasonAttempt]);

  const kind = sessionKindOf(session);
  const guest = kind === "guest";
  const canUseLibrary = guest || (kind === "account" && !!session?.profileId);

  if (loading && !record) {
    return (
      <div data-screen="detail" className="detail-screen">
        <div className="detail-hero detail-hero--skeleton" aria-hidden="true" />
      </div>
    );
  }
  if (!record) {
    return (
      <div data-screen="detail" className="detail-screen detail-screen--failed">
        <ErrorLine>{error ?? "Title not found"}</ErrorLine>
        <div className="detail-actions">
          <button type="button" className="btn btn--primary" onClick={() => setAttempt((n) => n + 1)}>
            Try again
          </button>
          <button type="button" className="btn" onClick={() => navigate(-1)}>
            Back
          </button>
        </div>
      </div>
    );
  }

  const progressOf = (season: number, episode: number) => episodeProgressOf(type, record, season, episode);
  const chosenProgress = progressOf(chosen.season, chosen.episode);
  const noTmdb = !record.tmdb;
  const episodeWatched = (season: number, episode: number) => watched.some((w) => w.id === record.id && w.season === season && w.episode === episode);
  const movieWatched = watched.some((w) => w.id === record.id && w.season == null && w.episode == null) || isTitleWatched(record.id);
  const shownWatched = type === "series" ? episodeWatched(chosen.season, chosen.episode) : movieWatched;
  const titleWatched = type === "series" ? watchedSet.has(record.id) : movieWatched;

  const play = (season: number, episode: number) =>
    void start.play(record, season, episode, progressOf(season, episode), playRuntimeOf(type, record, season, episode));
  const sources = (season: number, episode: number) => {
    setPicked({ season, episode });
    void start.sources(record, season, episode);
  };

  const flipWatchlist = async () => {
    if (!canUseLibrary) {
      setNote("Sign in and select a profile to use Watchlist");
      return;
    }
    const lease = title.lease();
    await run(async () => {
      const answer = await lease.guard(toggleWatchlist(record, !record.inWatchlist, { record: record as unknown as Record<string, unknown>, openedId: id }));
      setRecord((r) => (r ? { ...r, inWatchlist: answer.inWatchlist, watchlistId: answer.watchlistId ?? null } : r));
      setNote(answer.inWatchlist ? "Added to Watchlist" : "Removed from Watchlist");
    }, setNote);
  };

  const flipWatched = async () => {
    const season = type === "series" ? chosen.season : null;
    const episode = type === "series" ? chosen.episode : null;
    const lease = title.lease();
    await run(async () => {
      // the next opening of this id reads the record as it is once marked: off the watchlist,
      // without the progress just watched (written also when the user has moved on meanwhile)
      const marked = afterMarkedWatched(record, season, episode);
      const answer = await lease.guard(
        toggleWatched(record, season, episode, shownWatched, { record: marked as unknown as Record<string, unknown>, openedId: id }),
      );
      if (!answer) return;
      marks.current += 1;
      setWatched(answer.list);
      if (answer.watched) setRecord((r) => (r ? afterMarkedWatched(r, season, episode) : r));
      if (type === "series") setNote(answer.watched ? `Marked S${season} E${episode} watched` : `Removed S${season} E${episode} from watched`);
      else setNote(answer.watched ? "Marked watched" : "Removed from watched");
    }, setNote);
  };

  const art = record.backdrop ?? record.poster;
  const meta: string[] = [];
  if (typeof record.ratingTmdb === "number") meta.push(`${record.ratingTmdb.toFixed(1)} TMDB`);
  const imdbRating = record.ratingImdb == null ? "" : String(record.ratingImdb).trim();
  if (imdbRating) meta.push(`IMDb ${imdbRating}`);
  if (typeof record.year === "number") meta.push(String(record.year));
  if (type === "movie" && typeof record.runtimeMinutes === "number" && record.runtimeMinutes > 0) meta.push(`${record.runtimeMinutes} min`);
  if (type === "series") {
    if (record.status) meta.push(record.status);
    if (seasons.length > 0) meta.push(seasons.length === 1 ? "1 Season" : `${seasons.length} Seasons`);
  }
  const genres = record.genres ?? [];
  const movieProgress = type === "movie" ? progressOf(1, 1) : null;
  const movieMinutes = movieProgress !== null ? minutesLeft(record.runtimeMinutes, movieProgress) : null;
  const playText = playLabel(type, chosenProgress !== null, chosen.season, chosen.episode);
  const watchedLabel = type === "series" ? `${shownWatched ? "Watched" : "Mark watched"} ${episodeCode(chosen.season, chosen.episode)}` : undefined;

  return (
    <div data-screen="detail" className="detail-screen">
      <section className="detail-hero">
        <Artwork url={art} className={`detail-hero__art${record.backdrop ? "" : " detail-hero__art--poster"}`} sizes="100vw" />
        <div className="detail-hero__shade" />
        <div className="detail-hero__body">
          <button type="button" className="btn btn--back" onClick={() => navigate(-1)}>
            Back
          </button>
          <div className="detail-hero__kicker">{type === "series" ? "TV Series" : "Movie"}</div>
          <h1 className="detail-hero__title">{record.title}</h1>
          {titleWatched && <span className="badge badge--watched">Watched</span>}
          <div className="detail-hero__meta">
            {meta.map((m) => (
              <span key={m}>{m}</span>
            ))}
          </div>
          {genres.length > 0 && (
            <div className="detail-hero__genres">
              {genres.slice(0, MAX_GENRES).map((g) => (
                <span key={g} className="chip">
                  {g}
                </span>
              ))}
              {genres.length > MAX_GENRES && <span className="chip">{`+${genres.length - MAX_GENRES}`}</span>}
            </div>
          )}
          <p className="detail-hero__overview">{record.overview || "No overview."}</p>
          {movieProgress !== null && (
            <div className="detail-hero__progress">
              <ProgressBar percent={movieProgress} minutes={movieMinutes} />
              {movieMinutes !== null && <span className="muted">{`${movieMinutes} min left`}</span>}
            </div>
          )}
          <div className="detail-actions">
            <button type="button" className="btn btn--primary" aria-label={playText} disabled={start.busy} onClick={() => play(chosen.season, chosen.episode)}>
              <span aria-hidden="true">▶</span>
              {playText}
            </button>
            {!guest && (
              <button type="button" className="btn" disabled={start.busy} onClick={() => sources(chosen.season, chosen.episode)}>
                Sources
              </button>
            )}
            <button
              type="button"
              className="btn icon-btn--wide"
              aria-pressed={record.inWatchlist}
              aria-label={record.inWatchlist ? "Remove from Watchlist" : "Add to Watchlist"}
              title={record.inWatchlist ? "Remove from Watchlist" : "Add to Watchlist"}
              disabled={running || noTmdb}
              onClick={() => void flipWatchlist()}
            >
              {record.inWatchlist ? "✓ Watchlist" : "+ Watchlist"}
            </button>
            {canUseLibrary && (
              <button type="button" className="btn" aria-pressed={shownWatched} aria-label={watchedLabel} disabled={running || noTmdb} onClick={() => void flipWatched()}>
                {shownWatched ? "Watched" : "Mark watched"}
              </button>
            )}
          </div>
          {guest && <p className="muted">Play opens JustWatch for this Guest profile.</p>}
          {noTmdb && <p className="muted">Watchlist is unavailable for this title.</p>}
          {note && (
            <p className="notice-line" role="status">
              {note}
            </p>
          )}
        </div>
      </section>

      {type === "series" && (
        <section className="detail-section">
          <div className="detail-section__head">
            <h2>Episodes</h2>
            {seasons.length > 0 && (
              <select
                aria-label="Season"
                value={chosen.season}
                onChange={(e) => {
                  const n = Number(e.target.value);
                  setPicked(seasonOpening(n, episodeNumbersOf(seasons.find((s) => s.seasonNumber === n)), target));
                }}
              >
                {seasons.map((s) => (
                  <option key={s.seasonNumber} value={s.seasonNumber}>
                    {seasonLabel(s)}
                  </option>
                ))}
              </select>
            )}
          </div>
          {seasons.length === 0 ? (
            <p className="muted">No seasons available for this title.</p>
          ) : seasonShown && seasonShown.error === null ? (
            <div className="episode-list" aria-hidden="true">
              {Array.from({ length: 4 }, (_, i) => (
                <div key={i} className="episode-card episode-card--skeleton" />
              ))}
            </div>
          ) : seasonShown ? (
            <ErrorLine>
              {seasonShown.error}{" "}
              <button type="button" className="btn" onClick={() => setSeasonAttempt((n) => n + 1)}>
                Try again
              </button>
            </ErrorLine>
          ) : (chosenSeason?.episodes?.length ?? 0) === 0 ? (
            <p className="muted">No episodes in this season yet.</p>
          ) : (
            <div className="episode-list">
              {chosenSeason!.episodes.map((ep) => {
                const code = `E${String(ep.episodeNumber).padStart(2, "0")}`;
                const name = ep.name?.trim() || `Episode ${ep.episodeNumber}`;
                const p = progressOf(chosen.season, ep.episodeNumber);
                const left = p !== null ? minutesLeft(ep.runtimeMinutes ?? record.runtimeMinutes, p) : null;
                const line = [
                  typeof ep.runtimeMinutes === "number" && ep.runtimeMinutes > 0 ? `${ep.runtimeMinutes} min` : null,
                  left !== null ? `${left} min left` : null,
                  ep.airDate || null,
                ].filter(Boolean).join(" · ");
                const isChosen = ep.episodeNumber === chosen.episode;
                return (
                  <article key={ep.episodeNumber} className={`episode-card${isChosen ? " episode-card--chosen" : ""}`}>
                    <button
                      type="button"
                      className="episode-card__still"
                      aria-label={`${guest ? "Where to watch " : "Find sources for "}${code} ${name}`}
                      onClick={() => (guest ? play(chosen.season, ep.episodeNumber) : sources(chosen.season, ep.episodeNumber))}
                    >
                      {ep.still ? <img src={ep.still} alt="" loading="lazy" onError={(e) => handlePictureError(e.currentTarget)} /> : <span className="artwork artwork--empty" />}
                    </button>
                    <button type="button" className="episode-card__text" aria-current={isChosen} onClick={() => setPicked({ season: chosen.season, episode: ep.episodeNumber })}>
                      <span className="episode-card__title">{`${code} · ${name}`}</span>
                      {line && <span className="muted">{line}</span>}
                      {ep.overview && <span className="episode-card__overview">{ep.overview}</span>}
                    </button>
                    {episodeWatched(chosen.season, ep.episodeNumber) && <span className="badge badge--watched">Watched</span>}
                    {p !== null && <ProgressBar percent={p} minutes={left} />}
                  </article>
                );
              })}
            </div>
          )}
        </section>
      )}

      {record.trailers.length > 0 && (
        <section className="detail-section">
          <h2>Trailers</h2>
          <RailScroller label="Trailers">
            {record.trailers.map((t) => (
              <button key={t.id} type="button" className="trailer-card" onClick={() => void openUrl(trailerPage(t.id))}>
                <img src={trailerStill(t.id)} alt="" loading="lazy" onError={(e) => handlePictureError(e.currentTarget)} />
                <span>{t.name}</span>
              </button>
            ))}
          </RailScroller>
        </section>
      )}

      {record.casts.length > 0 && (
        <section className="detail-section">
          <h2>Cast &amp; Crew</h2>
          <RailScroller label="Cast & Crew">
            {record.casts.map((c, i) => (
              <div key={`${c.id}-${i}`} className="cast-card">
                <PosterImage url={c.profile} />
                <span className="cast-card__name">{c.name}</span>
                <span className="muted">{c.character || c.job}</span>
              </div>
            ))}
          </RailScroller>
        </section>
      )}

      {recommendations.length > 0 && (
        <section className="detail-section">
          <h2>More Like This</h2>
          <RailScroller label="More Like This">
            {recommendations.map((item) => (
              <Link key={item.id} to={detailRoute(item.id)} className="poster-card poster-card__art" aria-label={item.title}>
                <PosterImage url={item.poster} />
                {isTitleWatched(item.id) && <span className="badge badge--watched">Watched</span>}
              </Link>
            ))}
          </RailScroller>
        </section>
      )}
    </div>
  );
}
