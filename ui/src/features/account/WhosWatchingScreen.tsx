// Guest profile choice (route "/whos-watching"): use the program without an account.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import type { GuestProfileRecord } from "./account";
import { errorText } from "../../shared/bridge";
import { authApi } from "./authApi";
import { avatarUrlFor } from "./avatars";
import { LoadingMark } from "../../shared/components/Brand";
import { arrowStep, ProfileMark } from "./ProfileWidgets";
import { guestScreenRedirect } from "../../shared/routing";
import { restoreSession, setSession } from "../../shared/session";
import { useBusyAction } from "../../shared/useBusyAction";
import { useRouteSubject } from "../../shared/useSubject";
import { ErrorLine } from "../../shared/components/ErrorLine";

export function WhosWatchingScreen() {
  const navigate = useNavigate();
  const [guests, setGuests] = useState<GuestProfileRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyAction();
  const [highlight, setHighlight] = useState(0);
  const cards = useRef<(HTMLButtonElement | null)[]>([]);

  const screen = useRouteSubject();

  useEffect(() => {
    const lease = screen.lease();
    (async () => {
      const session = await lease.guard(restoreSession());
      const redirect = guestScreenRedirect(session);
      if (redirect) {
        navigate(redirect, { replace: true });
        return;
      }
      try {
        const list = await lease.guard(authApi.listGuestProfiles());
        setGuests(list ?? []);
      } catch (e) {
        setGuests([]);
        setError(errorText(e));
      }
    })();
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The highlighted card has the focus, also when the list first shows.
  useEffect(() => {
    if (guests && guests.length > 0) cards.current[highlight]?.focus();
  }, [guests, highlight]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (!guests || guests.length === 0 || busy) return;
    const next = arrowStep(e.key, highlight, guests.length);
    if (next === null) return;
    e.preventDefault();
    setHighlight(next);
  };

  const choose = async (guest: GuestProfileRecord) => {
    if (busy) return;
    setError(null);
    await run(async () => {
      await authApi.selectGuestProfile(guest.id);
      setSession(await restoreSession());
      navigate("/", { replace: true });
    }, setError);
  };

  if (guests === null) {
    return (
      <div className="auth-card auth-card--wide">
        <LoadingMark label="Loading profiles…" />
      </div>
    );
  }
  return (
    <div className="auth-card auth-card--wide whos-watching">
      <h1>Who's watching?</h1>
      <p className="muted">
        Choose a profile on this device. Sign in uses an existing account and leaves this Guest library behind. Create
        account can upload it after you pick a profile.
      </p>
      <div className="guest-cards" role="list" onKeyDown={onKeyDown}>
        {guests.map((g, i) => (
          <div role="listitem" key={g.id}>
            <button
              ref={(el) => {
                cards.current[i] = el;
              }}
              type="button"
              className={`profile-tile${i === highlight ? " profile-tile--highlight" : ""}`}
              data-guest-id={g.id}
              disabled={busy}
              onFocus={() => setHighlight(i)}
              onClick={() => void choose(g)}
            >
              <ProfileMark avatar={avatarUrlFor(g.avatar)} name={g.name} className="profile-tile__mark" />
              <span className="profile-tile__name">{g.name}</span>
              {g.isKidProfile && <span className="badge">Kids</span>}
            </button>
          </div>
        ))}
      </div>
      <div className="auth-links">
        <Link to="/login" className="btn btn--primary">
          Sign in
        </Link>
        <Link to="/register" className="btn btn--link">
          Create account
        </Link>
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}
