// The poster card of every grid and rail: the poster links to the title's detail screen
// (passing what it knows of the progress), the rating and year under it, a "Watched" badge,
// and the quick actions Play, the watchlist toggle and the watched toggle. The Continue
// Watching form shows the backdrop with a progress bar and offers Resume and Clear instead
// of the watchlist toggle.

import { Link } from "react-router-dom";
import type { TitleCard } from "./catalog";
import { ratingClass } from "./filters";
import { isTitleWatched, toggleWatched, toggleWatchlist } from "./homeFeed";
import { detailRoute } from "./play";
import { usePlaybackStart } from "../streams/usePlaybackStart";
import { episodeLabel } from "./rows";
import { useWatchState } from "./useWatchState";
import { watchedSet, watchlistSet } from "./watchState";
import { useTitleAction } from "./titleActions";
import { Artwork, PosterImage } from "./Artwork";

export interface PosterCardProps {
  item: TitleCard;
  /** "continue": the Continue Watching form. */
  variant?: "poster" | "continue";
  /** A small tag on the poster, such as "Show" or "Movie". */
  tag?: string;
  /** Continue Watching's Clear; the card is disabled while `clearing`. */
  onClear?: (item: TitleCard) => void;
  clearing?: boolean;
}

/** Whether the card shows the title watched: the watched set decides once it has been filled
 * (a toggle changes the set, not the card's mark); before that, the card's own mark counts too. */
export function shownWatched(item: Pick<TitleCard, "id" | "watched">): boolean {
  const inSet = isTitleWatched(item.id);
  return watchedSet.loaded() ? inSet : inSet || item.watched === true;
}

function navState(item: TitleCard) {
  if (item.progress == null && item.season == null) return undefined;
  return { progress: item.progress ?? null, season: item.season ?? null, episode: item.episode ?? null };
}

export function PosterCard({ item, variant = "poster", tag, onClear, clearing = false }: PosterCardProps) {
  useWatchState();
  const start = usePlaybackStart();
  // held per title outside the card: a card the grid draws again mid-request keeps both
  // toggles disabled
  const { running: busy, run } = useTitleAction(item.id);
  const continuing = variant === "continue";
  const inWatchlist = watchlistSet.has(item.id);
  const watched = shownWatched(item);
  const noTmdb = !item.tmdb;
  const series = item.type === "series";
  const episodeKnown = !series || (typeof item.season === "number" && typeof item.episode === "number");
  const label = episodeLabel(item);

  const flipWatchlist = () =>
    run(async () => {
      const previous = inWatchlist;
      watchlistSet.set(item.id, !previous);
      try {
        const answer = await toggleWatchlist(item, !previous);
        watchlistSet.set(item.id, answer.inWatchlist);
      } catch {
        // cards restore their state and say nothing
        watchlistSet.set(item.id, previous);
      }
    });

  // cards keep their state and say nothing
  const flipWatched = () => run(() => toggleWatched(item, item.season, item.episode, watched), () => {});

  const progress = typeof item.progress === "number" && item.progress > 0 ? Math.min(100, item.progress) : null;
  return (
    <article className={`poster-card${continuing ? " poster-card--continue" : ""}`} data-title-id={item.id}>
      <Link to={detailRoute(item.id)} state={navState(item)} className="poster-card__art" aria-label={item.title}>
        {continuing ? <Artwork url={item.backdrop ?? item.poster} sizes="320px" /> : <PosterImage url={item.poster} />}
        {tag && <span className="poster-card__tag">{tag}</span>}
        {continuing && progress !== null && (
          <span className="progress-bar poster-card__progress" aria-hidden="true">
            <span className="progress-bar__fill" style={{ width: `${progress}%` }} />
          </span>
        )}
      </Link>
      <div className="poster-card__title">{item.title}</div>
      <div className="poster-card__meta">
        {typeof item.ratingTmdb === "number" && (
          <span className={`rating rating--${ratingClass(item.ratingTmdb)}`}>{item.ratingTmdb.toFixed(1)}</span>
        )}
        {typeof item.year === "number" && <span>{item.year}</span>}
        {continuing && label && <span>{label}</span>}
        {watched && <span className="badge badge--watched">Watched</span>}
      </div>
      <div className="poster-card__actions">
        <button type="button" className="icon-btn" aria-label={continuing ? "Resume" : "Play"} title={continuing ? "Resume" : "Play"} disabled={start.busy} onClick={() => void start.play(item, item.season, item.episode, item.progress, item.runtimeMinutes)}>
          ▶
        </button>
        {!continuing && (
          <button
            type="button"
            className="icon-btn"
            aria-pressed={inWatchlist}
            aria-label={inWatchlist ? "Remove from Watchlist" : "Add to Watchlist"}
            title={inWatchlist ? "Remove from Watchlist" : "Add to Watchlist"}
            disabled={busy || noTmdb}
            onClick={() => void flipWatchlist()}
          >
            {inWatchlist ? "✓" : "+"}
          </button>
        )}
        <button
          type="button"
          className="icon-btn"
          aria-pressed={watched}
          aria-label={!episodeKnown ? "Open the show to mark an episode watched" : watched ? "Mark as unwatched" : "Mark as watched"}
          title={!episodeKnown ? "Open the show to mark an episode watched" : watched ? "Mark as unwatched" : "Mark as watched"}
          disabled={busy || noTmdb || !episodeKnown}
          onClick={() => void flipWatched()}
        >
          ◉
        </button>
        {continuing && onClear && (
          <button type="button" className="icon-btn" title="Clear watching" aria-label="Clear" disabled={clearing} onClick={() => onClear(item)}>
            Clear
          </button>
        )}
      </div>
    </article>
  );
}
