// One on-demand title of a playlist: its poster (else its name); with a TMDB id the card and
// its title lead to the title detail screen and Play starts it through the play gate; a
// title without one is shown but leads nowhere. The discover grid adds the favourite star.

import { Link } from "react-router-dom";
import { handlePictureError } from "../../shared/brand";
import { usePlaybackStart } from "../streams/usePlaybackStart";
import { detailPathOf, titleIdOf, tmdbOf, type VodItem, type VodKind } from "./vod";

export interface VodCardProps {
  kind: VodKind;
  item: VodItem;
  poster: string | null;
  /** The favourite star: its label, whether the title is a favourite, and whether the
   * favourites are known yet (the star waits for them). */
  favorite?: { on: boolean; label: string; ready: boolean; toggle: () => void };
}

export function VodCard({ kind, item, poster, favorite }: VodCardProps) {
  const start = usePlaybackStart();
  const path = detailPathOf(kind, item);
  const titleId = titleIdOf(kind, item);
  const art = poster ? (
    <img className="artwork" src={poster} alt="" loading="lazy" onError={(e) => handlePictureError(e.currentTarget)} />
  ) : (
    <span className="vod-card__name">{item.name}</span>
  );
  return (
    <article className="poster-card vod-card" data-vod-id={item.id}>
      {path ? (
        <Link to={path} className="poster-card__art" aria-label={item.name}>
          {art}
        </Link>
      ) : (
        <div className="poster-card__art">{art}</div>
      )}
      <div className="poster-card__title">{path ? <Link to={path}>{item.name}</Link> : item.name}</div>
      <div className="poster-card__actions">
        {titleId && (
          <button
            type="button"
            className="icon-btn"
            aria-label="Play"
            title="Play"
            disabled={start.busy}
            onClick={() => void start.play({ id: titleId, type: kind, title: item.name, tmdb: tmdbOf(item), poster })}
          >
            ▶
          </button>
        )}
        {favorite && (
          <button type="button" className="icon-btn" aria-pressed={favorite.on} aria-label={favorite.label} title={favorite.label} disabled={!favorite.ready} onClick={favorite.toggle}>
            {favorite.on ? "★" : "☆"}
          </button>
        )}
      </div>
    </article>
  );
}
