// "Switch source": the title's other links; choosing one replaces the route.

import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { errorText } from "../../shared/bridge";
import { SourceMarks } from "../../shared/components/Brand";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { useBusyAction } from "../../shared/useBusyAction";
import { useProfileId } from "../../shared/useProfile";
import { useSubject } from "../../shared/useSubject";
import { resolveThroughDebrid } from "../streams/debridLink";
import { fetchSources } from "../streams/sourceFetch";
import type { SourceItem } from "../streams/sourceRules";
import { playerController } from "./controller";
import { playerPath } from "../streams/playbackStart";
import type { PlayerParams } from "./playerRoute";

export function switchPath(params: PlayerParams, item: SourceItem, resumePct: number, start: number): string {
  const kind = params.kind ?? (item.lane === "playlist" ? "PLAYLIST" : "ADDON");
  const withCandidates = Boolean(item.candidates && item.candidates.length > 0);
  return playerPath({
    url: item.url,
    title: params.title,
    itemId: params.itemId,
    sourceId: item.id,
    kind,
    provider: item.provider,
    headers: Object.keys(item.headers).length > 0 ? JSON.stringify(item.headers) : null,
    tmdb: params.tmdb,
    imdb: params.imdb,
    type: params.series ? "series" : "movie",
    season: String(params.season),
    episode: String(params.episode),
    resumePct: String(Math.round(resumePct)),
    start: String(Math.floor(start)),
    candidates: withCandidates ? JSON.stringify(item.candidates) : null,
    fmtKey: withCandidates ? item.id : null,
  });
}

/** A fetched switch list, or its failure, with the title, season and episode it is for. */
interface Listing {
  key: string;
  items: SourceItem[];
  error: string | null;
}

/**
 * The switch list. It belongs to the title, season and episode on screen and to the profile in
 * use: on a change the list, its failure and a debrid failure go at once, so no entry of
 * another episode is shown, played under this one's heading or remembered as its last link; a
 * failed fetch shows its text. A choice belongs to the route and profile it was made on and is
 * the newest: a debrid link that lands after Back, Home, Next, an episode's end or a change of
 * profile, or after another source was chosen, is dropped, so it never brings the player back
 * nor replaces another episode's route. One debrid resolution runs at a time on a route; the
 * torrent buttons wait while it runs and are free again once it ends, is dropped, or its route
 * is left.
 */
export function SourceSwitcher({ params, earlyItems }: { params: PlayerParams; earlyItems: SourceItem[] | null }) {
  const navigate = useNavigate();
  const profileId = useProfileId();
  const route = `${useLocation().key}|${profileId}`;
  const choice = useSubject(route);
  const listingKey = `${profileId}|${params.itemId}|${params.season}|${params.episode}`;
  const listing = useSubject(listingKey);
  const [fetched, setFetched] = useState<Listing | null>(null);
  const [failure, setFailure] = useState<{ route: string; text: string } | null>(null);
  // The debrid resolution is about the choice: it ends, busy included, with the route it was
  // made on or when another source is chosen.
  const resolution = useBusyAction(choice);
  const usesEarly = earlyItems !== null;

  useEffect(() => {
    if (usesEarly || !params.itemId) return;
    const lease = listing.lease();
    lease.guard(fetchSources(params.itemId, null, params.season, params.episode)).then(
      (f) => setFetched({ key: listingKey, items: f.items.filter((i) => i.playable && i.url), error: null }),
      (e: unknown) => setFetched({ key: listingKey, items: [], error: errorText(e) }),
    );
    // the key names the profile, item, season and episode
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [listing, usesEarly, listingKey]);

  // Only the list fetched for what is on screen counts; until its answer there is none.
  const own = !usesEarly && params.itemId && fetched?.key === listingKey ? fetched : null;
  const items = earlyItems ?? own?.items ?? [];
  const fetchError = own?.error ?? null;
  const error = failure?.route === route ? failure.text : null;
  if (items.length === 0 && !fetchError && !error) return null;

  const choose = async (item: SourceItem) => {
    if (!item.url && resolution.run.running()) return;
    choice.renew(route);
    setFailure(null);
    let chosen = item;
    if (!item.url) {
      try {
        chosen = await resolution.run(() => resolveThroughDebrid(item));
      } catch (e) {
        setFailure({ route, text: errorText(e) });
        return;
      }
    }
    const s = playerController().getState();
    const pct = s.duration > 0 ? (s.position / s.duration) * 100 : 0;
    navigate(switchPath(params, chosen, pct, s.position), { replace: true });
  };

  return (
    <section className="player-switch">
      <h2>Switch source</h2>
      {fetchError && <ErrorLine>{fetchError}</ErrorLine>}
      {error && <ErrorLine>{error}</ErrorLine>}
      <div className="sources-list">
        {items.map((item) => (
          <button key={item.id} type="button" className="sources-item__button" disabled={resolution.busy && !item.url} onClick={() => void choose(item)}>
            <SourceMarks provider={item.provider} quality={item.quality} />
            {`${item.quality} · ${item.provider}${item.url ? "" : " · Resolve"}`}
          </button>
        ))}
      </div>
    </section>
  );
}
