// "Switch source": the title's other links; choosing one replaces the route.

import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { errorText } from "../../shared/bridge";
import { SourceMarks } from "../../shared/components/Brand";
import { ErrorLine } from "../../shared/components/ErrorLine";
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

export function SourceSwitcher({ params, earlyItems }: { params: PlayerParams; earlyItems: SourceItem[] | null }) {
  const navigate = useNavigate();
  const [fetched, setFetched] = useState<SourceItem[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [resolving, setResolving] = useState(false);

  useEffect(() => {
    if (earlyItems || !params.itemId) return;
    let alive = true;
    fetchSources(params.itemId, null, params.season, params.episode).then(
      (f) => alive && setFetched(f.items.filter((i) => i.playable && i.url)),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [earlyItems, params.itemId, params.season, params.episode]);

  const items = earlyItems ?? fetched;
  if (items.length === 0) return null;

  const choose = async (item: SourceItem) => {
    setError(null);
    let chosen = item;
    if (!item.url) {
      if (resolving) return;
      setResolving(true);
      try {
        chosen = await resolveThroughDebrid(item);
      } catch (e) {
        setError(errorText(e));
        return;
      } finally {
        setResolving(false);
      }
    }
    const s = playerController().getState();
    const pct = s.duration > 0 ? (s.position / s.duration) * 100 : 0;
    navigate(switchPath(params, chosen, pct, s.position), { replace: true });
  };

  return (
    <section className="player-switch">
      <h2>Switch source</h2>
      {error && <ErrorLine>{error}</ErrorLine>}
      <div className="sources-list">
        {items.map((item) => (
          <button key={item.id} type="button" className="sources-item__button" disabled={resolving && !item.url} onClick={() => void choose(item)}>
            <SourceMarks provider={item.provider} quality={item.quality} />
            {`${item.quality} · ${item.provider}${item.url ? "" : " · Resolve"}`}
          </button>
        ))}
      </div>
    </section>
  );
}
