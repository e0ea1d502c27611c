// Registration (route "/register").

import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { authApi } from "./authApi";
import { AuthBackButton } from "./AuthBackButton";
import { CredentialField } from "./CredentialField";
import { sessionAfterSignIn } from "./signInSession";
import { setSession } from "../../shared/session";
import { useBusyAction } from "../../shared/useBusyAction";
import { useRouteSubject } from "../../shared/useSubject";
import { ErrorLine } from "../../shared/components/ErrorLine";

export function RegisterScreen() {
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const { busy, run } = useBusyAction();
  const [error, setError] = useState<string | null>(null);
  const incomplete = !email || !password || !confirm;
  const screen = useRouteSubject();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || incomplete) return;
    if (password !== confirm) {
      setError("Passwords do not match");
      return;
    }
    setError(null);
    // The session native stored is the page's whatever the user did meanwhile; the way on is
    // the screen's, taken only while it is still there.
    const lease = screen.lease();
    await run(async () => {
      const login = email.trim();
      setSession(await sessionAfterSignIn(authApi.register(login, password), login));
      if (!lease.live) return;
      setPassword("");
      setConfirm("");
      navigate("/profiles", { replace: true });
    }, setError);
  };

  return (
    <form className="auth-card" onSubmit={submit} noValidate>
      <AuthBackButton />
      <h1>Create account</h1>
      <p className="muted">
        Create a Brivanta account in the app. After you choose a profile, this device's watchlist and watched titles can be
        uploaded. Sign in to an existing account does not upload them.
      </p>
      <CredentialField id="register-email" label="Email" type="email" autoComplete="username" value={email} onChange={setEmail} />
      <CredentialField
        id="register-password"
        label="Password"
        type="password"
        autoComplete="new-password"
        value={password}
        onChange={setPassword}
      />
      <CredentialField
        id="register-confirm"
        label="Confirm password"
        type="password"
        autoComplete="new-password"
        value={confirm}
        onChange={setConfirm}
      />
      {error && <ErrorLine>{error}</ErrorLine>}
      <button type="submit" className="btn btn--primary" disabled={busy || incomplete}>
        {busy ? "Creating account…" : "Create account"}
      </button>
      <Link to="/login" className="btn btn--link">
        Sign in
      </Link>
    </form>
  );
}
