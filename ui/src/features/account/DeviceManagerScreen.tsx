// Device Manager (route "/devices"): enrols this computer with the account and lists the
// account's devices.

import { useEffect, useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { devicesEnroll, devicesRemove, devicesSnapshot, type DeviceRow, type DevicesSnapshot } from "./account";
import { errorText } from "../../shared/bridge";
import { AccountRequiredGate } from "../../shared/components/AccountRequiredGate";
import { LoadingMark } from "../../shared/components/Brand";
import { AuthFrame } from "../../shared/components/AuthFrame";
import { deviceManagerExit, lastBrowseRoute, snapshotStep, takePendingDeepLink } from "../../shared/routing";
import { restoreSession, sessionKindOf } from "../../shared/session";
import { Subject, type Lease } from "../../shared/subject";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { useLeaveAccount, useSignOut } from "./useSignOut";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";

export function deviceTitle(d: DeviceRow): string {
  return `${d.deviceName || d.deviceId}${d.isCurrent ? " (this PC)" : ""}`;
}

export function deviceDetail(d: DeviceRow): string {
  const parts = [d.deviceOs, d.ip, d.lastLogin].filter((p): p is string => typeof p === "string" && p !== "");
  return parts.length ? parts.join(" · ") : d.deviceId;
}

/** Remove completes and navigates even once the screen is gone: its lease never lapses. */
const ACTION_LEASE: Lease = new Subject().lease();

export function DeviceManagerScreen() {
  const navigate = useNavigate();
  const [gate, setGate] = useState<boolean | null>(null);
  const [snapshot, setSnapshot] = useState<DevicesSnapshot | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyAction();
  const screen = useSubject();
  const leaveAccount = useLeaveAccount();
  const signOut = useSignOut();

  const leave = async (lease: Lease) => {
    const session = await lease.guard(restoreSession());
    navigate(deviceManagerExit(session, takePendingDeepLink()), { replace: true });
  };

  /**
   * Applies a snapshot; a first one that needs enrolment enrols first. A refused enrolment
   * (the account at its device limit, for one) shows the devices that snapshot listed under
   * the refusal, so another computer can be removed to free a place. Every step after an
   * answer runs only while `lease` is live: a check of a screen that is gone enrols nothing
   * and navigates nowhere.
   */
  const apply = async (snap: DevicesSnapshot, first: boolean, lease: Lease): Promise<void> => {
    const step = snapshotStep(snap, first);
    if (step.kind === "enroll") {
      let enrolled: DevicesSnapshot;
      try {
        enrolled = await lease.guard(devicesEnroll());
      } catch (e) {
        setSnapshot(snap);
        setError(errorText(e));
        return;
      }
      await apply(enrolled, false, lease);
      return;
    }
    setSnapshot(snap);
    if (step.kind === "revoked") {
      leaveAccount();
    } else if (step.kind === "leave") {
      await leave(lease);
    }
  };

  const check = async () => {
    const lease = screen.lease();
    setError(null);
    await run(async () => apply(await lease.guard(devicesSnapshot()), true, lease), setError);
  };

  useEffect(() => {
    const lease = screen.lease();
    void lease.guard(restoreSession()).then((session) => {
      const account = sessionKindOf(session) === "account";
      setGate(!account);
      if (account) void check();
    });
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /**
   * A failed Remove may still have removed the device: the command deletes it, then enrols
   * this computer again, and that enrolment can be refused once more. So the list is read
   * again and shown under the failure text, without another enrolment (that is what just
   * failed); when that read fails too, the failure text stays with the list as it was.
   */
  const remove = async (deviceId: string) => {
    const lease = screen.lease();
    setError(null);
    await run(async () => {
      let snap: DevicesSnapshot;
      try {
        snap = await devicesRemove(deviceId);
      } catch (e) {
        setError(errorText(e));
        let fresh: DevicesSnapshot;
        try {
          fresh = await lease.guard(devicesSnapshot());
        } catch (again) {
          console.warn("[Brivanta] devices snapshot after a failed remove", errorText(again));
          return;
        }
        await apply(fresh, false, lease);
        return;
      }
      await apply(snap, false, ACTION_LEASE);
    }, setError);
  };

  if (gate === null) return <AuthFrame />;
  if (gate) {
    return (
      <AuthFrame>
        <AccountRequiredGate blockedRoute="/devices" onClose={() => navigate(lastBrowseRoute(), { replace: true })} />
      </AuthFrame>
    );
  }
  return (
    <AuthFrame>
      {!snapshot && !error ? (
        <div className="auth-card">
          <LoadingMark label="Checking devices…" />
        </div>
      ) : (
        <div className="auth-card auth-card--wide device-manager">
          <h1>Device Manager</h1>
          {error && <ErrorLine>{error}</ErrorLine>}
          <ul className="device-list">
            {(snapshot?.devices ?? []).map((d) => (
              <li key={d.deviceId} className="device-row">
                <div>
                  <div className="device-row__name">{deviceTitle(d)}</div>
                  <div className="device-row__meta muted">{deviceDetail(d)}</div>
                </div>
                <button type="button" className="btn btn--danger" disabled={busy || d.isCurrent} onClick={() => void remove(d.deviceId)}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
          <div className="modal__actions">
            <button type="button" className="btn" disabled={busy} onClick={() => void check()}>
              Refresh
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => void run(signOut, setError)}>
              Sign out
            </button>
          </div>
        </div>
      )}
    </AuthFrame>
  );
}

/** Devices settings (route "/settings/devices"). */
export function DevicesSettingsScreen() {
  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Devices</h1>
      <Link to="/devices" className="btn">
        Open Device Manager
      </Link>
    </section>
  );
}
