// Account settings (route "/settings/account"): who is signed in, and signing out.

import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { currentSession, restoreSession, sessionKindOf, type PageSession } from "../../shared/session";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { useSignOut } from "../account/useSignOut";

export function AccountSettingsScreen() {
  // the page session until the restore answers, so a guest is never offered "Sign out"
  const [session, setShown] = useState<PageSession | null>(currentSession);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyAction();
  const screen = useSubject();
  const signOut = useSignOut();

  useEffect(() => {
    void screen.lease().guard(restoreSession()).then(setShown);
  }, [screen]);

  const guest = sessionKindOf(session) === "guest";
  const lines = [session?.email || session?.displayName || "—", session?.profileName ? `profile: ${session.profileName}` : ""].filter(
    (l) => l,
  );

  const leave = async () => {
    setError(null);
    await run(async () => {
      await signOut();
      setShown(null);
    }, setError);
  };

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Account</h1>
      <section className="settings-section">
        <h2>Session</h2>
        <pre className="settings-pre">{lines.join("\n")}</pre>
      </section>
      <p className="muted">Sign out also clears Home, Detail, and recent Search for this profile.</p>
      {guest ? (
        <p>
          {`Browsing as ${session?.profileName || "Guest"}. `}
          <Link to="/login">Sign in</Link>
          {" · "}
          <Link to="/register">Create account</Link>
        </p>
      ) : (
        <button type="button" className="btn" disabled={busy} onClick={() => void leave()}>
          Sign out
        </button>
      )}
      {error && <ErrorLine>{error}</ErrorLine>}
      <p className="muted">
        To wipe playlist catalogs and all offline files while staying signed in, use <Link to="/settings/storage">Storage</Link>.
      </p>
    </section>
  );
}
