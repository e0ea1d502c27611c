// Account profile choice (route "/profiles"), with PIN entry for protected profiles.

import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import type { AvatarItem } from "./account";
import { errorText } from "../../shared/bridge";
import { authApi, type PageProfile } from "./authApi";
import { rebindProfile } from "./rebindProfile";
import { LoadingMark } from "../../shared/components/Brand";
import { PinDialog, ProfileGallery } from "./ProfileWidgets";
import { landingTarget, profilesScreenRedirect, takePendingDeepLink } from "../../shared/routing";
import { currentSession, restoreSession, setSession, toPageSession, type PageSession } from "../../shared/session";
import { toastSuccess } from "../../shared/toasts";
import { useBusyAction } from "../../shared/useBusyAction";
import { useRouteSubject } from "../../shared/useSubject";
import { useLeaveAccount, useSignOut } from "./useSignOut";
import { fromState } from "./SignInScreen";
import { useProfilePin } from "./useProfilePin";
import { ErrorLine } from "../../shared/components/ErrorLine";

export function ProfilesScreen() {
  const location = useLocation();
  const navigate = useNavigate();
  const [session, setLocalSession] = useState<PageSession | null>(null);
  const [profiles, setProfiles] = useState<PageProfile[] | null>(null);
  const [avatars, setAvatars] = useState<AvatarItem[]>([]);
  const { busy, run } = useBusyAction();
  const leaveAccount = useLeaveAccount();
  const signOut = useSignOut();
  const [error, setError] = useState<string | null>(null);
  // Bumped by "Try again" after the profile list failed: the list is asked for once more.
  const [attempt, setAttempt] = useState(0);
  const [listFailed, setListFailed] = useState(false);

  const screen = useRouteSubject();

  useEffect(() => {
    const lease = screen.lease();
    (async () => {
      const s = await lease.guard(restoreSession());
      const redirect = profilesScreenRedirect(s);
      if (redirect) {
        navigate(redirect, { replace: true });
        return;
      }
      setLocalSession(s);
      const [list, avatarList] = await lease.guard(Promise.allSettled([authApi.listProfiles(), authApi.listAvatars()]));
      setAvatars(avatarList.status === "fulfilled" ? avatarList.value ?? [] : []);
      if (list.status === "fulfilled") setProfiles(list.value);
      else {
        setProfiles([]);
        setListFailed(true);
        setError(errorText(list.reason));
      }
    })();
    // once per mount and per "Try again"
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [attempt]);

  const retryList = () => {
    setListFailed(false);
    setError(null);
    setProfiles(null);
    setAttempt((n) => n + 1);
  };

  const pinChoice = useProfilePin({
    busy,
    run,
    showError: setError,
    select: async (profile, pin) => {
      const previousProfileId = currentSession()?.profileId ?? session?.profileId ?? null;
      const status = await authApi.selectProfile(profile.id, pin);
      if (status.deviceRevoked) {
        leaveAccount();
        return;
      }
      const next = toPageSession({
        ...status,
        displayName: status.displayName || status.email || status.profileName || profile.name,
      });
      await rebindProfile({ previousProfileId, nextProfileId: next.profileId });
      setSession(next);
      if (status.guestHandoffNote) toastSuccess(status.guestHandoffNote);
      navigate(landingTarget(takePendingDeepLink() ?? fromState(location.state)), { replace: true });
    },
  });

  const open = (profile: PageProfile) => {
    if (busy) return;
    setError(null);
    pinChoice.open(profile);
  };

  const pinDialog = pinChoice.dialog(avatars);
  if (profiles === null) {
    return (
      <div className="auth-card auth-card--wide">
        <LoadingMark label="Loading profiles…" />
      </div>
    );
  }
  return (
    <div className="auth-card auth-card--wide profiles-screen">
      <h1>Who's watching?</h1>
      <p className="muted">{session?.email ? `Signed in as ${session.email}` : "Select a profile to continue"}</p>
      {error && <ErrorLine>{error}</ErrorLine>}
      <ProfileGallery profiles={profiles} avatars={avatars} currentId={session?.profileId} busy={busy} onOpen={open} />
      {profiles.length === 0 && !error && <p className="muted">No profiles returned for this account.</p>}
      {listFailed && (
        <button type="button" className="btn btn--primary" disabled={busy} onClick={retryList}>
          Try again
        </button>
      )}
      <button type="button" className="btn" disabled={busy} onClick={() => void run(signOut, setError)}>
        Sign out
      </button>
      {pinDialog && <PinDialog {...pinDialog} />}
    </div>
  );
}
