// The frame of the browsing screens: the header with the menu, the primary navigation, the
// search and settings tools and the profile chip; the search shortcut; and the session,
// device and last-browse checks that run on navigation.

import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { Link, NavLink, Outlet, useLocation, useNavigate } from "react-router-dom";
import { devicesSnapshot } from "../features/account/account";
import { authGetStatus } from "../shared/authStatus";
import { trackerSyncKick } from "../features/trackers/trackers";
import { currentProfileAvatar } from "../features/account/currentAvatar";
import { BrandLogo, homeReselect } from "../shared/components/Brand";
import { useSearchShortcut } from "../features/browse/searchShortcut";
import { ProfileMark } from "../features/account/ProfileWidgets";
import { mainLayoutDeviceRedirect, storeLastBrowse } from "../shared/routing";
import { setSession, statusKindOf, toPageSession, type SessionKind } from "../shared/session";
import { PlayGateProvider } from "../features/streams/PlayGateProvider";
import { Subject } from "../shared/subject";
import { useSubject } from "../shared/useSubject";

interface Chip {
  kind: SessionKind;
  label: string;
}

export function profileChipLabel(kind: SessionKind, profileName: string | null | undefined): string {
  const name = (profileName ?? "").trim();
  if (name) return name;
  return kind === "guest" ? "Guest" : "Profile";
}

const NAV: { to: string; label: string; short?: string }[] = [
  { to: "/", label: "Home" },
  { to: "/discover", label: "Discover" },
  { to: "/live", label: "Live" },
  { to: "/media-sources", label: "Media Sources", short: "Sources" },
];

const SOLID_AFTER_PX = 120;

/** The player and live TV screens fit themselves to the window under the header. */
function fillsWindow(pathname: string): boolean {
  return pathname === "/player" || pathname === "/live";
}

/** Home and detail draw the header over the page until it is scrolled. */
function overlaysPage(pathname: string): boolean {
  return pathname === "/" || pathname.startsWith("/detail/");
}

function isActive(to: string, pathname: string): boolean {
  if (to === "/") return pathname === "/";
  return pathname === to || pathname.startsWith(`${to}/`);
}

function useScrolledPast(px: number): boolean {
  const [past, setPast] = useState(false);
  useEffect(() => {
    const check = () => setPast((globalThis.scrollY ?? 0) >= px);
    check();
    globalThis.addEventListener("scroll", check, { passive: true });
    return () => globalThis.removeEventListener("scroll", check);
  }, [px]);
  return past;
}

export function MainLayout() {
  const location = useLocation();
  const navigate = useNavigate();
  const [chip, setChip] = useState<Chip | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [avatar, setAvatar] = useState<string | null>(null);
  const layout = useSubject();
  const chipRead = useSubject(location.pathname);
  const [avatarLookup] = useState(() => new Subject<string>());
  const [menuOpen, setMenuOpen] = useState(false);
  const scrolled = useScrolledPast(SOLID_AFTER_PX);
  const solid = !overlaysPage(location.pathname) || scrolled;
  const onSearch = location.pathname === "/search";

  useEffect(() => setMenuOpen(false), [location.pathname, location.search]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setMenuOpen(false);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const openSearch = useCallback(() => navigate("/search"), [navigate]);
  useSearchShortcut(onSearch, openSearch);

  const choose = (to: string) => (e: MouseEvent) => {
    if (to === "/live") {
      e.preventDefault();
      navigate("/live", { state: { liveEntry: Date.now() } });
    } else if (to === "/" && location.pathname === "/") {
      e.preventDefault();
      homeReselect();
    }
    setMenuOpen(false);
  };

  const navLinks = (variant: "bar" | "panel") =>
    NAV.map((item) => (
      <NavLink
        key={item.to}
        to={item.to}
        className={() => `main-nav__link${isActive(item.to, location.pathname) ? " main-nav__link--active" : ""}`}
        onClick={choose(item.to)}
      >
        {variant === "bar" && item.short ? (
          <>
            <span className="main-nav__long">{item.label}</span>
            <span className="main-nav__short">{item.short}</span>
          </>
        ) : (
          item.label
        )}
      </NavLink>
    ));

  useEffect(() => {
    trackerSyncKick();
    // The device check: a revoked device ends the session, an unknown one goes to enrolment.
    const lease = layout.lease();
    (async () => {
      try {
        const status = await lease.guard(authGetStatus());
        if (!status?.signedIn) return;
        const target = mainLayoutDeviceRedirect(await lease.guard(devicesSnapshot()));
        if (target === "/whos-watching") setSession(null);
        if (target) navigate(target, { replace: true });
      } catch {
        // device checks fail quietly
      }
    })();
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The chip follows the newest status read; its avatar is looked up again only for another
  // session kind or profile, and only the newest lookup is shown.
  useEffect(() => {
    chipRead
      .lease()
      .guard(authGetStatus())
      .then(
        (status) => {
          setLoaded(true);
          const kind = statusKindOf(status);
          setChip({ kind, label: profileChipLabel(kind, status.profileName) });
          const pair = `${kind}\u0000${status.profileId ?? ""}`;
          if (avatarLookup.open && avatarLookup.key === pair) return;
          avatarLookup
            .renew(pair)
            .guard(currentProfileAvatar(toPageSession(status)))
            .then(setAvatar, () => setAvatar(null));
        },
        () => setLoaded(true),
      );
  }, [location.pathname, chipRead, avatarLookup]);

  useEffect(() => () => avatarLookup.end(), [avatarLookup]);

  useEffect(() => {
    storeLastBrowse(location.pathname + location.search);
  }, [location.pathname, location.search]);

  return (
    <div className="main-layout">
      <header className={`main-header${solid ? " main-header--solid" : " main-header--overlay"}`}>
        <button type="button" className="icon-btn main-header__menu" aria-label="Menu" aria-expanded={menuOpen} onClick={() => setMenuOpen((o) => !o)}>
          ☰
        </button>
        <BrandLogo small />
        <nav className="main-nav" aria-label="Primary">
          {navLinks("bar")}
        </nav>
        <div className="main-header__spacer" />
        <Link to="/search" className="icon-btn main-header__tool" title="Search (Ctrl+K)" aria-label="Search">
          ⌕
        </Link>
        <Link to="/settings" className="icon-btn main-header__tool" title="Settings" aria-label="Settings">
          ⚙
        </Link>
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
      {menuOpen && (
        <nav className="main-menu" aria-label="Menu">
          {navLinks("panel")}
        </nav>
      )}
      <main className={`main-layout__content${fillsWindow(location.pathname) ? " main-layout__content--fill" : ""}`}>
        <PlayGateProvider>{loaded ? <Outlet /> : <div className="guard-loading">Loading app…</div>}</PlayGateProvider>
      </main>
    </div>
  );
}
