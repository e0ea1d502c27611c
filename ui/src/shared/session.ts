// The page's copy of the sign-in state. Screens decide account-only and profile-only
// behaviour from it. It lives in memory only: null before the first restore and after
// sign-out, and empty again after a reload.

import { authGetStatus, type AuthStatus, type SessionKind } from "./authStatus";
import { Subject, type Lease } from "./subject";

export type { SessionKind };

export interface PageSession {
  signedIn: boolean;
  sessionKind: SessionKind;
  displayName: string;
  email?: string;
  profileId?: string;
  profileName?: string;
  language?: string;
  isKidProfile: boolean;
  source: "cloud";
}

const KINDS: readonly string[] = ["account", "guest", "none"];

function nonEmpty(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** The kind native reported, else "account" when signed in, else "none". */
export function statusKindOf(status: Pick<AuthStatus, "signedIn" | "sessionKind">): SessionKind {
  if (typeof status.sessionKind === "string" && KINDS.includes(status.sessionKind)) return status.sessionKind;
  return status.signedIn === true ? "account" : "none";
}

export function toPageSession(status: AuthStatus): PageSession {
  const sessionKind = statusKindOf(status);
  const name = [status.displayName, status.email, status.profileName].find(nonEmpty);
  const session: PageSession = {
    signedIn: status.signedIn === true,
    sessionKind,
    displayName: name ?? (sessionKind === "guest" ? "Guest" : "Signed in"),
    isKidProfile: status.isKidProfile === true,
    source: "cloud",
  };
  // Fields the status holds as null stay absent.
  for (const field of ["email", "profileId", "profileName", "language"] as const) {
    const value = status[field];
    if (typeof value === "string") session[field] = value;
  }
  return session;
}

/** Kind of a page session: its own kind when set, else "account" when signed in, else "none". */
export function sessionKindOf(session: Partial<PageSession> | null | undefined): SessionKind {
  if (!session) return "none";
  if (session.sessionKind) return session.sessionKind;
  return session.signedIn ? "account" : "none";
}

/** The session's profile id when it is not blank. */
export function profileIdOf(session: Partial<PageSession> | null | undefined): string | null {
  const id = session?.profileId?.trim();
  return id ? id : null;
}

let stored: PageSession | null = null;

// The profile in use, as a subject: work made for one profile (a fetch, a pull, a queued
// write) takes its lease and is dropped once another profile, or none, is in use. Its key is
// the session kind with the profile id; the first session learnt names it without lapsing
// what was started before it was known.
const profile = new Subject<string | null>();
let profileKnown = false;
const profileListeners = new Set<() => void>();

function profileKeyOf(session: PageSession | null): string | null {
  const id = profileIdOf(session);
  return id ? `${sessionKindOf(session)}:${id}` : null;
}

function noteSession(session: PageSession | null): void {
  stored = session;
  const key = profileKeyOf(session);
  if (!profileKnown) {
    profileKnown = true;
    profile.adopt(key);
    return;
  }
  if (profile.key === key) return;
  profile.renew(key);
  for (const fn of [...profileListeners]) fn();
}

/** A lease on the profile in use; it lapses when another profile, or none, is in use. */
export function profileLease(): Lease {
  return profile.lease();
}

/**
 * Lapses the work made for the profile in use without naming another yet: a switch calls it
 * before it empties the leaving profile's caches, so a fetch for that profile landing while they
 * are emptied writes nothing back into them. The switch's session follows at once.
 */
export function leaveProfile(): void {
  profile.renew(profile.key);
}

/** Calls `fn` after each change of the profile in use (a switch, a sign-out, a sign-in). */
export function onProfileChange(fn: () => void): () => void {
  profileListeners.add(fn);
  return () => profileListeners.delete(fn);
}

/** Asks native for the status and stores it; a failure counts as no session. */
export async function restoreSession(): Promise<PageSession | null> {
  let next: PageSession | null;
  try {
    next = toPageSession(await authGetStatus());
  } catch {
    next = null;
  }
  noteSession(next);
  return stored;
}

export function currentSession(): PageSession | null {
  return stored;
}

export function setSession(session: PageSession | null): void {
  noteSession(session);
}

/** Forgets the session and the profile it named, as at page load: what was started for it
 * lapses and the stores that follow the profile empty (tests only). */
export function resetSessionForTests(): void {
  stored = null;
  profileKnown = false;
  profile.renew(null);
  for (const fn of [...profileListeners]) fn();
}
