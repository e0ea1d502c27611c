// The source check (route "/media-sources/sync"): asks resolvers, playlists, add-ons and
// metadata at once and shows how each answered.

import { useEffect, useState } from "react";
import { useProfileId } from "../../shared/useProfile";
import { useSubject } from "../../shared/useSubject";
import type { SmokePillar } from "./mediaSources";
import { MediaSourcesFrame, ResultLines } from "./MediaSourcesFrame";
import { pillarLine } from "./mediaSourcesTexts";
import { readSourceCheck, runSourceCheck } from "./sourceCheck";
import { useChange } from "./useChange";

export function SourceCheckScreen() {
  const profileId = useProfileId();
  const [pillars, setPillars] = useState<SmokePillar[]>([]);
  const [lastRun, setLastRun] = useState<number | null>(null);
  const { busy, change, error, gateDialog } = useChange();
  // The cached record read for the profile in use; a read for another profile is dropped.
  const cached = useSubject(profileId);

  useEffect(() => {
    // what was shown for the previous profile is not this one's
    setPillars([]);
    setLastRun(null);
    cached
      .lease()
      .guard(readSourceCheck(profileId))
      .then(
        (record) => {
          if (!record) return;
          setPillars(record.pillars ?? []);
          setLastRun(record.at);
        },
        () => undefined,
      );
  }, [cached, profileId]);

  const check = () =>
    change(async () => {
      const answer = await runSourceCheck();
      setPillars(answer.pillars ?? []);
      setLastRun(Date.now());
    });

  return (
    <MediaSourcesFrame
      title="Sync"
      intro="Checks resolvers, playlists, add-ons, and metadata for this profile."
      readOnlyLine="You can read this check. Sign in to run it against the account."
    >
      <button type="button" className="btn btn--primary" disabled={busy} onClick={() => void check()}>
        {busy ? "Running…" : "Check sources"}
      </button>
      {lastRun !== null && <p className="muted">{`Last run: ${new Date(lastRun).toLocaleString()}`}</p>}
      <ResultLines error={error} success={null} />
      <ul className="item-list">
        {pillars.map((p) => (
          <li key={p.id} className="item-row">
            <span className="item-row__text">
              <strong>{p.id}</strong>
              <span className="muted">{pillarLine(p)}</span>
            </span>
            <span className={`badge${p.ok ? "" : " badge--warn"}`}>{p.ok ? "ok" : "fail"}</span>
          </li>
        ))}
      </ul>
      {gateDialog}
    </MediaSourcesFrame>
  );
}
