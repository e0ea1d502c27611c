// The page's copy of the sign-in state. Screens decide account-only and profile-only
// behaviour from it. It lives in memory only: null before the first restore and after
// sign-out, and empty again after a reload.

import { authGetStatus, type AuthStatus, type SessionKind } from "./authStatus";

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

/** Asks native for the status and stores it; a failure counts as no session. */
export async function restoreSession(): Promise<PageSession | null> {
  try {
    stored = toPageSession(await authGetStatus());
  } catch {
    stored = null;
  }
  return stored;
}

export function currentSession(): PageSession | null {
  return stored;
}

export function setSession(session: PageSession | null): void {
  stored = session;
}
