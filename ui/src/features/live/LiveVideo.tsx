// The live TV screen's playing channel: the now bar (logo, name, group, the programme on now,
// the favourite star) and the video area with its wait plate (logo or name) and error plate.

import { forwardRef } from "react";
import type { LiveChannel } from "./channelList";
import type { Cover } from "./useTunedChannel";
import { FavoriteStar } from "./FavoriteStar";

export const NOT_PLAYABLE = "This channel could not be played.";

interface NowProps {
  channel: LiveChannel;
  logoBroken: boolean;
  favorite: boolean;
  onShow: () => void;
  onFavorite: () => void;
}

export function LiveNowBar({ channel, logoBroken, favorite, onShow, onFavorite }: NowProps) {
  return (
    <div className="live-now">
      <button type="button" className="live-now__main" title="Show this channel in its category" onClick={onShow}>
        {channel.logo && !logoBroken ? <img className="live-logo" src={channel.logo} alt="" /> : <span className="live-logo live-logo--empty" />}
        <span className="live-now__name">{channel.name}</span>
        <span className="muted">{channel.group ?? "Ungrouped"}</span>
        {channel.nowPlaying && <span className="live-now__title">{channel.nowPlaying}</span>}
      </button>
      <FavoriteStar name={channel.name} favorite={favorite} onToggle={onFavorite} />
    </div>
  );
}

interface VideoProps {
  channel: LiveChannel | null;
  waitPlate: boolean;
  errorPlate: boolean;
  cover: Cover;
  logoBroken: boolean;
  onLogoBroken: () => void;
  error: string | null;
  liveRefresh: boolean;
  onRefresh: () => void;
}

export const LiveVideo = forwardRef<HTMLDivElement, VideoProps>(function LiveVideo(
  { channel, waitPlate, errorPlate, cover, logoBroken, onLogoBroken, error, liveRefresh, onRefresh },
  ref,
) {
  return (
    <div ref={ref} className="live-video" data-testid="video-area">
      {waitPlate && channel && (
        <div className={`live-plate live-plate--${cover}`}>
          {channel.logo && !logoBroken ? (
            <img className="live-plate__logo" src={channel.logo} alt={channel.name} onError={onLogoBroken} />
          ) : (
            <span className="live-plate__name">{channel.name}</span>
          )}
        </div>
      )}
      {errorPlate && (
        <div className="live-plate live-plate--error" role="alert">
          <p>{error || NOT_PLAYABLE}</p>
          {liveRefresh && (
            <button type="button" className="btn btn--primary" onClick={onRefresh}>
              Refresh
            </button>
          )}
        </div>
      )}
    </div>
  );
});
