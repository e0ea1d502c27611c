// The home screen's live channel rails: "My Channels" and one rail per favourite category of
// the profile's live organisation, from the Primary Live TV playlist's channel list, with the
// adult filter of the profile. Cards lead to the channel on the live screen.

import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { RailScroller } from "../../shared/components/RailScroller";
import { handlePictureError } from "../../shared/brand";
import { readProfileRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { useSubject } from "../../shared/useSubject";
import { accountCategories, pull } from "../live/liveOrgStore";
import { adultFilterOf, loadChannelList } from "../live/channelList";
import { buildLiveRails, channelLink, type LiveRail } from "../live/liveRails";

export interface HomeLiveRails {
  mine: LiveRail | null;
  categories: LiveRail[];
  /** True once the rails are known (drawn, or known to be none). */
  settled: boolean;
}

const NONE: HomeLiveRails = { mine: null, categories: [], settled: false };
const NO_RAILS: HomeLiveRails = { ...NONE, settled: true };

/** The rails for the current profile; none without a Primary playlist or on any failure. */
export function useLiveRails(): HomeLiveRails {
  const session = currentSession();
  const profileId = profileIdOf(session);
  const kids = session?.isKidProfile === true;
  const [rails, setRails] = useState<HomeLiveRails>(NONE);
  // The rails are built for the profile and filter they were asked for, while they are shown.
  const subject = useSubject(`${profileId ?? ""}|${kids}`);

  useEffect(() => {
    const lease = subject.lease();
    setRails(NONE);
    lease.guard(Promise.all([loadChannelList(), pull(), readProfileRecord(profileId, "content")])).then(
      ([list, view, content]) => {
        if (list.noPrimary || list.channels.length === 0) return setRails(NO_RAILS);
        setRails({ ...buildLiveRails(list.channels, view, adultFilterOf(kids, content.hideAdult), accountCategories()), settled: true });
      },
      () => setRails(NO_RAILS),
    );
  }, [subject, profileId, kids]);

  return rails;
}

export function LiveChannelRail({ rail }: { rail: LiveRail }) {
  return (
    <section className="rail rail--live" data-row-id={rail.id} aria-label={rail.title}>
      <header className="rail__header">
        <h2 className="rail__title">{rail.title}</h2>
        <Link className="rail__more" to={rail.viewAll}>
          View all
        </Link>
      </header>
      <RailScroller label={rail.title}>
        {rail.channels.map((channel) => (
          <Link key={channel.id} className="channel-card" to={channelLink(channel)} title={channel.name}>
            {channel.logo ? (
              <img className="channel-card__logo" src={channel.logo} alt={channel.name} loading="lazy" onError={(e) => handlePictureError(e.currentTarget)} />
            ) : (
              <span className="channel-card__name">{channel.name}</span>
            )}
          </Link>
        ))}
      </RailScroller>
    </section>
  );
}
