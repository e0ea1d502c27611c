// Sign-in (route "/login").

import { useEffect, useState, type FormEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router-dom";
import { authApi } from "./authApi";
import { AuthBackButton } from "./AuthBackButton";
import { CredentialField } from "./CredentialField";
import { sessionAfterSignIn } from "./signInSession";
import { landingTarget, peekPendingDeepLink, signInLanding, takePendingDeepLink } from "../../shared/routing";
import { restoreSession, setSession } from "../../shared/session";
import { useBusyAction } from "../../shared/useBusyAction";
import { useRouteSubject } from "../../shared/useSubject";
import { ErrorLine } from "../../shared/components/ErrorLine";

export function fromState(state: unknown): string | null {
  const from = (state as { from?: unknown } | null)?.from;
  return typeof from === "string" && from ? from : null;
}

export function SignInScreen() {
  const location = useLocation();
  const navigate = useNavigate();
  const [from] = useState(() => fromState(location.state) ?? peekPendingDeepLink());
  const [checking, setChecking] = useState(true);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const { busy, run } = useBusyAction();
  const [error, setError] = useState<string | null>(null);

  const screen = useRouteSubject();

  useEffect(() => {
    void screen.lease().guard(restoreSession()).then((session) => {
      const landing = signInLanding(session);
      if (landing.kind === "chosen") {
        navigate(landingTarget(takePendingDeepLink() ?? from), { replace: true });
      } else if (landing.kind === "profiles") {
        navigate("/profiles", { replace: true, state: from ? { from } : undefined });
      } else {
        setChecking(false);
      }
    });
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !email || !password) return;
    setError(null);
    // The session native stored is the page's whatever the user did meanwhile; the way on is
    // the screen's, taken only while it is still there.
    const lease = screen.lease();
    await run(async () => {
      const login = email.trim();
      setSession(await sessionAfterSignIn(authApi.signIn(login, password), login));
      if (!lease.live) return;
      setPassword("");
      navigate("/profiles", { replace: true, state: { from } });
    }, setError);
  };

  if (checking) {
    return (
      <div className="auth-card">
        <AuthBackButton />
        <p className="muted">Checking session…</p>
      </div>
    );
  }
  return (
    <form className="auth-card" onSubmit={submit} noValidate>
      <AuthBackButton />
      <h1>Sign in</h1>
      <p className="muted">Use your Brivanta account.</p>
      <CredentialField id="login-email" label="Email" type="email" autoComplete="username" value={email} onChange={setEmail} />
      <CredentialField
        id="login-password"
        label="Password"
        type="password"
        autoComplete="current-password"
        value={password}
        onChange={setPassword}
      />
      {error && <ErrorLine>{error}</ErrorLine>}
      <button type="submit" className="btn btn--primary" disabled={busy || !email || !password}>
        {busy ? "Signing in…" : "Sign in"}
      </button>
      <Link to="/register" className="btn btn--link">
        Create account
      </Link>
    </form>
  );
}
