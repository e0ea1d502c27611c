// The sources screen: every stream of a title for one episode, grouped and ranked by the
// user's rules, for a manual choice; a torrent item is resolved through debrid first.

import { useEffect, useRef, useState } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router-dom";
import { errorText, openUrl } from "../../shared/bridge";
import { BrandIcon, SourceMarks } from "../../shared/components/Brand";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { LAPSED, type Lease } from "../../shared/subject";
import { useProfileId } from "../../shared/useProfile";
import { useSubject } from "../../shared/useSubject";
import { progressKey, progressMemory } from "../browse/watchState";
import { episodeProgressOf } from "../detail/resume";
import { loadDetail, type DetailRecord } from "../detail/detailStore";
import { resolveThroughDebrid } from "./debridLink";
import { currentRules } from "./earlyLookup";
import { GATE_ERROR_TITLE } from "./playGate";
import { fetchSources } from "./sourceFetch";
import type { SourceItem } from "./sourceRules";
import {
  PAGE_SIZE,
  chosenItemPath,
  countsLine,
  itemAction,
  itemKind,
  itemStateText,
  loadMoreText,
  shownGroups,
  type ShownGroup,
} from "./sourcesView";
import { usePlayGate } from "./usePlayGate";
import { WhereToWatch } from "./WhereToWatch";

const positive = (v: string | null) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : null;
};

interface Loaded {
  record: DetailRecord | null;
  groups: ShownGroup[];
  season: number;
  episode: number;
}

export function SourcesScreen() {
  const { id = "" } = useParams();
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const season = positive(params.get("season"));
  const episode = positive(params.get("episode"));
  const [attempt, setAttempt] = useState(0);
  // The gate, the load and a running debrid resolution belong to the profile in use too: after a
  // switch or a sign-out the screen checks and loads again, and an older answer opens nothing.
  const profile = useProfileId();
  const target = `${profile}|${id}|${season}|${episode}`;
  const gate = usePlayGate(target, attempt);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = useSubject(`${target}|${gate.kind}|${attempt}`);

  useEffect(() => {
    if (gate.kind === "pending") return;
    const lease = load.lease();
    setLoaded(null);
    setError(null);
    (async () => {
      let record: DetailRecord | null = null;
      try {
        record = await lease.guard(loadDetail(id));
      } catch (e) {
        if (gate.kind === "allowed") throw e;
      }
      if (gate.kind !== "allowed") {
        // the where-to-watch page still names the title
        setLoaded({ record, groups: [], season: season ?? 1, episode: episode ?? 1 });
        return;
      }
      const fetched = await lease.guard(fetchSources(id, record, season, episode, "—"));
      const rules = await lease.guard(currentRules());
      setLoaded({
        record,
        groups: shownGroups(fetched.groups, rules),
        season: season ?? fetched.season,
        episode: episode ?? fetched.episode,
      });
    })().catch(lease.bind((e: unknown) => setError(errorText(e))));
  }, [load, profile, id, season, episode, gate.kind, attempt]);

  if (gate.kind === "pending") return <div className="sources-screen muted">Checking playback access…</div>;
  if (gate.kind === "where-to-watch") {
    return (
      <div className="sources-screen">
        <WhereToWatch asPage wording={gate.wording} title={loaded?.record?.title} year={loaded?.record?.year} onClose={() => navigate(-1)} />
      </div>
    );
  }
  if (gate.kind === "error") {
    return (
      <div className="sources-screen">
        <button type="button" className="btn btn--back" onClick={() => navigate(-1)}>
          ← Back
        </button>
        <h2>{GATE_ERROR_TITLE}</h2>
        <ErrorLine>{gate.text}</ErrorLine>
        <button type="button" className="btn" onClick={() => setAttempt((n) => n + 1)}>
          Try again
        </button>
      </div>
    );
  }
  if (error) return <div className="sources-screen"><ErrorLine>{error}</ErrorLine></div>;
  if (!loaded) return <div className="sources-screen muted">Loading sources…</div>;

  const play = (group: ShownGroup, item: SourceItem, resolved: boolean) => {
    const record = loaded.record;
    const type = record?.type ?? "movie";
    const tmdb = record?.tmdb ?? null;
    const memory = tmdb ? progressMemory.get(progressKey(type, tmdb, loaded.season, loaded.episode)) : null;
    const progress = memory ?? (record ? episodeProgressOf(type, record, loaded.season, loaded.episode) : null);
    navigate(chosenItemPath({ id, record, item, kind: itemKind(group, item, resolved), season: loaded.season, episode: loaded.episode, progress }));
  };

  return (
    <div className="sources-screen" data-screen="sources">
      <button type="button" className="btn btn--back" onClick={() => navigate(-1)}>
        ← Back
      </button>
      <h1>{`Sources · ${loaded.record?.title ?? id}`}</h1>
      <p className="muted">{countsLine(loaded.season, loaded.episode, loaded.groups)}</p>
      {loaded.groups.length === 0 && <p className="muted">No stream packages returned.</p>}
      <SourceGroups groups={loaded.groups} target={target} onPlay={play} />
    </div>
  );
}

/**
 * The groups' items and what choosing one does. Only one debrid resolution runs at a time, and
 * no other press ends it ("Open in browser" leaves it running, another torrent item waits): it
 * ends with its own answer, or when the screen is gone or its title, episode or profile changed, and then
 * its link is dropped with the player route it would open.
 */
function SourceGroups({
  groups,
  target,
  onPlay,
}: {
  groups: ShownGroup[];
  target: string;
  onPlay: (g: ShownGroup, i: SourceItem, resolved: boolean) => void;
}) {
  const choice = useSubject(target);
  const resolution = useRef<Lease>(LAPSED);
  const [resolving, setResolving] = useState<string | null>(null);
  const [failures, setFailures] = useState<Record<string, string>>({});
  const choose = async (group: ShownGroup, item: SourceItem) => {
    const action = itemAction(item);
    if (action === "none") return;
    if (action === "play") return onPlay(group, item, false);
    if (action === "browser") return void openUrl(item.externalUrl ?? "").catch(() => undefined);
    if (resolution.current.live) return;
    const lease = choice.lease();
    resolution.current = lease;
    setResolving(item.id);
    setFailures((f) => ({ ...f, [item.id]: "" }));
    try {
      onPlay(group, await lease.guard(resolveThroughDebrid(item)), true);
    } catch (e) {
      setFailures((f) => ({ ...f, [item.id]: errorText(e) }));
    } finally {
      resolution.current = LAPSED;
      setResolving(null);
    }
  };
  return (
    <>
      {groups.map((g, n) => (
        <SourceGroupView key={`${g.label}-${n}`} group={g} resolving={resolving} failures={failures} onChoose={choose} />
      ))}
    </>
  );
}

function SourceGroupView({
  group,
  resolving,
  failures,
  onChoose,
}: {
  group: ShownGroup;
  resolving: string | null;
  failures: Record<string, string>;
  onChoose: (g: ShownGroup, i: SourceItem) => void;
}) {
  const [shown, setShown] = useState(PAGE_SIZE);
  const remaining = group.items.length - shown;
  return (
    <section className="sources-group">
      <h2 className="sources-group__title">
        <BrandIcon name={group.label} />
        {group.lane === "playlist" ? "Playlist · " : ""}
        {group.label} <span className="muted">{`(${group.playable}/${group.total})`}</span>
      </h2>
      {group.error && <ErrorLine>{group.error}</ErrorLine>}
      <div className="sources-list">
        {group.items.slice(0, shown).map((item) => {
          const action = itemAction(item);
          const busy = resolving === item.id;
          const title = action === "play" ? "Play" : action === "debrid" ? "Resolve via Torbox then play" : action === "none" ? "Not playable" : undefined;
          return (
            <div key={item.id} className="sources-item">
              <button type="button" className="sources-item__button" title={title} disabled={action === "none"} onClick={() => onChoose(group, item)}>
                <span className="sources-item__name">{item.name}</span>
                <span className="sources-item__title">{item.title || item.quality}</span>
                <SourceMarks provider={item.provider} quality={item.quality} />
                <span className="sources-item__state">
                  {busy ? "Resolving Debrid…" : itemStateText(item)}
                  {item.provider ? ` · ${item.provider}` : ""}
                </span>
              </button>
              {failures[item.id] && <ErrorLine>{failures[item.id]}</ErrorLine>}
            </div>
          );
        })}
      </div>
      {remaining > 0 && (
        <button type="button" className="btn" onClick={() => setShown((s) => s + PAGE_SIZE)}>
          {loadMoreText(remaining)}
        </button>
      )}
    </section>
  );
}
