// Registration (route "/register").

import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { errorText } from "../../shared/bridge";
import { authApi } from "./authApi";
import { AuthBackButton } from "./AuthBackButton";
import { restoreSession, setSession } from "../../shared/session";

export function RegisterScreen() {
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const incomplete = !email || !password || !confirm;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || incomplete) return;
    if (password !== confirm) {
      setError("Passwords do not match");
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await authApi.register(email.trim(), password);
      setSession(await restoreSession());
      setPassword("");
      setConfirm("");
      navigate("/profiles", { replace: true });
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="auth-card" onSubmit={submit} noValidate>
      <AuthBackButton />
      <h1>Create account</h1>
      <p className="muted">
        Create a Brivanta account in the app. After you choose a profile, this device's watchlist and watched titles can be
        uploaded. Sign in to an existing account does not upload them.
      </p>
      <div className="field">
        <label htmlFor="register-email">Email</label>
        <input id="register-email" type="email" autoComplete="username" required value={email} onChange={(e) => setEmail(e.target.value)} />
      </div>
      <div className="field">
        <label htmlFor="register-password">Password</label>
        <input
          id="register-password"
          type="password"
          autoComplete="new-password"
          required
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
      </div>
      <div className="field">
        <label htmlFor="register-confirm">Confirm password</label>
        <input
          id="register-confirm"
          type="password"
          autoComplete="new-password"
          required
          value={confirm}
          onChange={(e) => setConfirm(e.target.value)}
        />
      </div>
      {error && (
        <div className="error-line" role="alert">
          {error}
        </div>
      )}
      <button type="submit" className="btn btn--primary" disabled={busy || incomplete}>
        {busy ? "Creating account…" : "Create account"}
      </button>
      <Link to="/login" className="btn btn--link">
        Sign in
      </Link>
    </form>
  );
}
