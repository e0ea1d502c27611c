// The frame of the browsing screens: header with the profile chip, and the session, device
// and last-browse checks that run on navigation. Its navigation menu, search shortcut and
// play gate come with the browsing screens.

import { useEffect, useRef, useState } from "react";
import { Link, Outlet, useLocation, useNavigate } from "react-router-dom";
import { authGetStatus, devicesSnapshot } from "../api/account";
import { trackerSyncKick } from "../api/trackers";
import { currentProfileAvatar } from "../account/currentAvatar";
import { BrandLogo } from "../components/Brand";
import { ProfileMark } from "../components/ProfileWidgets";
import { mainLayoutDeviceRedirect, storeLastBrowse } from "../core/routing";
import { setSession, statusKindOf, toPageSession, type SessionKind } from "../core/session";

interface Chip {
  kind: SessionKind;
  label: string;
}

export function profileChipLabel(kind: SessionKind, profileName: string | null | undefined): string {
  const name = (profileName ?? "").trim();
  if (name) return name;
  return kind === "guest" ? "Guest" : "Profile";
}

export function MainLayout() {
  const location = useLocation();
  const navigate = useNavigate();
  const [chip, setChip] = useState<Chip | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [avatar, setAvatar] = useState<string | null>(null);
  const avatarPair = useRef<string | null>(null);

  useEffect(() => {
    trackerSyncKick();
    // The device check: a revoked device ends the session, an unknown one goes to enrolment.
    let alive = true;
    (async () => {
      try {
        const status = await authGetStatus();
        if (!status?.signedIn) return;
        const snapshot = await devicesSnapshot();
        const target = alive ? mainLayoutDeviceRedirect(snapshot) : null;
        if (target === "/whos-watching") setSession(null);
        if (target) navigate(target, { replace: true });
      } catch {
        // device checks fail quietly
      }
    })();
    return () => {
      alive = false;
    };
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    let alive = true;
    authGetStatus().then(
      (status) => {
        if (!alive) return;
        setLoaded(true);
        const kind = statusKindOf(status);
        setChip({ kind, label: profileChipLabel(kind, status.profileName) });
        const pair = `${kind}\u0000${status.profileId ?? ""}`;
        if (pair === avatarPair.current) return;
        avatarPair.current = pair;
        currentProfileAvatar(toPageSession(status)).then(
          (url) => {
            if (avatarPair.current === pair) setAvatar(url);
          },
          () => {
            if (avatarPair.current === pair) setAvatar(null);
          },
        );
      },
      () => {
        if (alive) setLoaded(true);
      },
    );
    return () => {
      alive = false;
    };
  }, [location.pathname]);

  useEffect(() => {
    storeLastBrowse(location.pathname + location.search);
  }, [location.pathname, location.search]);

  return (
    <div className="main-layout">
      <header className="main-header">
        <BrandLogo small />
        <div className="main-header__spacer" />
        {chip && (
          <Link
            to={chip.kind === "account" ? "/settings/profiles" : "/whos-watching"}
            className="profile-chip"
            aria-label={chip.label}
          >
            <ProfileMark avatar={avatar} name={chip.label} className="profile-chip__mark" />
            <span className="profile-chip__name">{chip.label}</span>
          </Link>
        )}
      </header>
      <main className="main-layout__content">{loaded ? <Outlet /> : <div className="guard-loading">Loading app…</div>}</main>
    </div>
  );
}
