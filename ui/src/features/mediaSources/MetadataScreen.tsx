// Tracker connections (route "/media-sources/metadata"): connects this profile to Trakt or
// Simkl by a code entered on the tracker's page, and turns connections on, off or away.

import { useEffect, useRef, useState } from "react";
import { openUrl } from "../../shared/bridge";
import { BrandIcon } from "../../shared/components/Brand";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { loadLists } from "../../shared/listLoad";
import { useSubject } from "../../shared/useSubject";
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
import { hasAccountSession } from "./accountGate";
import { MediaSourcesFrame, ResultLines } from "./MediaSourcesFrame";
import { useChange } from "./useChange";

function connectionLine(row: MetadataConnection | undefined): string {
  return `${row?.hasToken ? "connected" : "not connected"}${row?.isActive ? " · active" : ""}`;
}

function OnOffBadge({ on }: { on: boolean }) {
  return <span className={`badge${on ? "" : " badge--warn"}`}>{on ? "on" : "off"}</span>;
}

const NOTHING_YET: [MetadataConnection[], DeviceLogin | null] = [[], null];

export function MetadataScreen() {
  const [rows, setRows] = useState<MetadataConnection[]>([]);
  const [login, setLogin] = useState<DeviceLogin | null>(null);
  const [loading, setLoading] = useState(true);
  const { busy, change, fail, succeed, error, success, gateDialog } = useChange(undefined, trackerErrorText);
  // The rows come from the newest answer: a list read again after a failure is dropped once an
  // action or a poll answered a later list, and everything is dropped once the screen is gone.
  const lists = useSubject();
  // Stops the polling of the pending sign-in; resolves once no poll is out.
  const stopPolling = useRef<(() => Promise<void>) | null>(null);

  const showRows = (list: MetadataConnection[]) => {
    lists.renew();
    setRows(list);
  };

  const relist = () => {
    lists
      .renew()
      .guard(metadatasList())
      .then(setRows, () => undefined);
  };

  useEffect(() => {
    const lease = lists.lease();
    // A sign-in started earlier is picked up again even when the list cannot be read.
    const fetchBoth = async (): Promise<typeof NOTHING_YET> => {
      const [list, pending] = await Promise.allSettled([metadatasList(), metadataConnectPending()]);
      if (pending.status === "fulfilled") lease.bind(() => setLogin(pending.value))();
      if (list.status === "rejected") throw list.reason;
      if (pending.status === "rejected") throw pending.reason;
      return [list.value, pending.value];
    };
    lease
      .guard(loadLists(hasAccountSession, fetchBoth, NOTHING_YET, trackerErrorText))
      .then((load) => {
        if (load.status === "ready") {
          setRows(load.data[0]);
          setLogin(load.data[1]);
        } else if (load.status === "failed") {
          fail(load.error);
        }
        setLoading(false);
      });
    // The screen loads once; `fail` writes the same lines whichever render made it.
  }, [lists]);

  useEffect(() => {
    if (!login) return;
    // Stopping the poll (the sign-in ended, the screen closed) reports nothing more.
    const report = (o: PollOutcome) => {
      if (o.ends) setLogin(null);
      if (o.rows) showRows(o.rows);
      if (o.relist) relist();
      if (o.error) fail(o.error);
      else if (o.success) succeed(o.success);
    };
    const stop = pollSignIn(login, metadataConnectPoll, report);
    stopPolling.current = stop;
    return () => {
      if (stopPolling.current === stop) stopPolling.current = null;
      void stop();
    };
  }, [login]);

  const connect = (id: TrackerProviderId, label: string) =>
    void change(
      async () => {
        setLogin(await metadataConnectStart(id));
      },
      { confirm: switchQuestion(rows, id, label) },
    );

  // A poll still out when the sign-in is cancelled may have saved the connection: once it has
  // answered, the list is read again so that the connection shows.
  const cancel = () =>
    void change(
      async () => {
        await metadataConnectCancel();
        const polled = stopPolling.current?.() ?? Promise.resolve();
        setLogin(null);
        await polled;
        relist();
      },
      { gate: false, clear: false },
    );

  const setActive = (row: MetadataConnection, active: boolean) =>
    void change(
      async () => {
        try {
          showRows(await metadataSetActive(row.id, active));
        } catch (e) {
          relist();
          throw e;
        }
      },
      { confirm: active ? switchQuestion(rows, row.name.trim().toLowerCase(), row.name) : null },
    );

  const remove = (row: MetadataConnection) =>
    void change(
      async () => {
        showRows(await metadataDelete(row.id));
      },
      { confirm: `Remove the ${row.name} connection from this profile?` },
    );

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
