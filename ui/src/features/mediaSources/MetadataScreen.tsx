// Tracker connections (route "/media-sources/metadata"): connects this profile to Trakt or
// Simkl by a code entered on the tracker's page, and turns connections on, off or away.

import { useEffect, useRef, useState } from "react";
import { openUrl } from "../../shared/bridge";
import { BrandIcon } from "../../shared/components/Brand";
import { ErrorLine } from "../../shared/components/ErrorLine";
import {
  belongsTo,
  pollSignIn,
  switchQuestion,
  trackerErrorText,
  TRACKER_PROVIDERS,
  type PollOutcome,
  type TrackerProviderId,
} from "../trackers/trackerLogin";
import {
  metadataConnectCancel,
  metadataConnectPending,
  metadataConnectPoll,
  metadataConnectStart,
  metadataDelete,
  metadataSetActive,
  metadatasList,
  type DeviceLogin,
  type MetadataConnection,
} from "../trackers/trackers";
import { hasAccountSession, useAccountGate } from "./accountGate";
import { MediaSourcesFrame, ResultLines } from "./MediaSourcesFrame";

function connectionLine(row: MetadataConnection | undefined): string {
  return `${row?.hasToken ? "connected" : "not connected"}${row?.isActive ? " · active" : ""}`;
}

function OnOffBadge({ on }: { on: boolean }) {
  return <span className={`badge${on ? "" : " badge--warn"}`}>{on ? "on" : "off"}</span>;
}

export function MetadataScreen() {
  const [rows, setRows] = useState<MetadataConnection[]>([]);
  const [login, setLogin] = useState<DeviceLogin | null>(null);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const alive = useRef(true);
  const acting = useRef(false);
  const { requireAccount, gateDialog } = useAccountGate();

  const relist = () =>
    metadatasList().then(
      (list) => alive.current && setRows(list),
      () => undefined,
    );

  useEffect(() => {
    alive.current = true;
    (async () => {
      try {
        if (!(await hasAccountSession())) return;
        const [list, pending] = await Promise.all([metadatasList(), metadataConnectPending()]);
        if (!alive.current) return;
        setRows(list);
        setLogin(pending);
      } catch (e) {
        if (alive.current) setError(trackerErrorText(e));
      } finally {
        if (alive.current) setLoading(false);
      }
    })();
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!login) return;
    const report = (o: PollOutcome) => {
      if (!alive.current) return;
      if (o.ends) setLogin(null);
      if (o.rows) setRows(o.rows);
      if (o.relist) void relist();
      if (o.error) {
        setError(o.error);
        setSuccess(null);
      } else if (o.success) {
        setSuccess(o.success);
        setError(null);
      }
    };
    return pollSignIn(login, metadataConnectPoll, report);
  }, [login]);

  /** One action at a time; a second started meanwhile is ignored. */
  const act = async (work: () => Promise<void>, { clear = true, onFail }: { clear?: boolean; onFail?: () => void } = {}) => {
    if (acting.current) return;
    acting.current = true;
    setBusy(true);
    if (clear) {
      setError(null);
      setSuccess(null);
    }
    try {
      await work();
    } catch (e) {
      if (alive.current) {
        setError(trackerErrorText(e));
        onFail?.();
      }
    } finally {
      acting.current = false;
      if (alive.current) setBusy(false);
    }
  };

  const confirmSwitch = (providerId: string, label: string) => {
    const question = switchQuestion(rows, providerId, label);
    return question === null || window.confirm(question);
  };

  const connect = (id: TrackerProviderId, label: string) =>
    void act(async () => {
      if (!(await requireAccount()) || !confirmSwitch(id, label)) return;
      const started = await metadataConnectStart(id);
      if (alive.current) setLogin(started);
    });

  const cancel = () =>
    void act(
      async () => {
        await metadataConnectCancel();
        if (alive.current) setLogin(null);
      },
      { clear: false },
    );

  const setActive = (row: MetadataConnection, active: boolean) =>
    void act(
      async () => {
        if (!(await requireAccount())) return;
        if (active && !confirmSwitch(row.name.trim().toLowerCase(), row.name)) return;
        const list = await metadataSetActive(row.id, active);
        if (alive.current) setRows(list);
      },
      { onFail: () => void relist() },
    );

  const remove = (row: MetadataConnection) =>
    void act(async () => {
      if (!(await requireAccount())) return;
      if (!window.confirm(`Remove the ${row.name} connection from this profile?`)) return;
      const list = await metadataDelete(row.id);
      if (alive.current) setRows(list);
    });

  // The opener falls back to a new browsing context that cannot reach back into the page.
  const openVerification = (url: string) => openUrl(url, undefined, "noopener,noreferrer");

  const locked = loading || busy || login !== null;
  const active = rows.filter((r) => r.isActive);
  const others = rows.filter((r) => !TRACKER_PROVIDERS.some((p) => belongsTo(r, p.id)));

  return (
    <MediaSourcesFrame
      title="Metadata"
      intro={
        <>
          Catalog browsing uses <strong>TMDB</strong> by default (app key on host). You may connect <strong>Trakt</strong> or <strong>Simkl</strong> — only one active per profile.
        </>
      }
      readOnlyLine="You can read this setup. A connection is saved on an account."
    >
      <p className="notice-line">{`Active tracker: ${active[0]?.name ?? "None — using TMDB"}`}</p>
      {active.length > 1 && <ErrorLine>More than one tracker is enabled. Turn one off so only a single tracker stays on.</ErrorLine>}
      {loading && <p className="muted">Loading metadata providers…</p>}
      <ResultLines error={error} success={success} />
      {login && (
        <section className="settings-section">
          <h2>
            <BrandIcon name={login.provider} /> {login.provider === "simkl" ? "Simkl" : "Trakt"}
          </h2>
          <p>Enter this code on the verification page.</p>
          <p className="device-code">{login.userCode}</p>
          <p>
            <code>{login.verificationUrl}</code>
          </p>
          <p className="muted" role="status">
            Waiting for approval…
          </p>
          <div className="account-line">
            <button type="button" className="btn btn--primary" onClick={() => void openVerification(login.verificationUrl)}>
              Open verification page
            </button>
            <button type="button" className="btn" disabled={busy} onClick={cancel}>
              Cancel
            </button>
          </div>
        </section>
      )}
      <ul className="item-list">
        {TRACKER_PROVIDERS.map((p) => {
          const row = rows.find((r) => belongsTo(r, p.id));
          return (
            <li key={p.id} className="item-row">
              <span className="item-row__text">
                <span>
                  <BrandIcon name={p.id} /> {p.label}
                </span>
                <span className="muted">{connectionLine(row)}</span>
              </span>
              <span className="item-row__actions">
                {row && <OnOffBadge on={row.isActive} />}
                {!row?.hasToken && (
                  <button type="button" className="btn btn--primary" disabled={locked} onClick={() => connect(p.id, p.label)}>
                    Connect
                  </button>
                )}
                {row?.hasToken && !row.isActive && (
                  <button type="button" className="btn" disabled={locked} onClick={() => setActive(row, true)}>
                    Enable
                  </button>
                )}
                {row?.isActive && (
                  <button type="button" className="btn" disabled={locked} onClick={() => setActive(row, false)}>
                    Disable
                  </button>
                )}
                {row && row.id > 0 && (
                  <button type="button" className="btn btn--danger" disabled={locked} onClick={() => remove(row)}>
                    Delete
                  </button>
                )}
              </span>
            </li>
          );
        })}
        {others.map((row) => (
          <li key={row.id} className="item-row">
            <span className="item-row__text">
              <span>
                <BrandIcon name={row.name} /> {row.name}
              </span>
              <span className="muted">{connectionLine(row)}</span>
            </span>
            <span className="item-row__actions">
              <OnOffBadge on={row.isActive} />
            </span>
          </li>
        ))}
      </ul>
      {gateDialog}
    </MediaSourcesFrame>
  );
}
