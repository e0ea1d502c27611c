// The sign-in state as native reports it, which the page's session is made from.

import { invokeCommand } from "./bridge";

export type SessionKind = "account" | "guest" | "none";

/** The sign-in state as native reports it. */
export interface AuthStatus {
  signedIn: boolean;
  email: string | null;
  displayName: string | null;
  profileId: string | null;
  profileName: string | null;
  language: string | null;
  isKidProfile: boolean;
  deviceId?: string | null;
  appVersion?: string | null;
  hasTmdbKey?: boolean;
  deviceRevoked?: boolean;
  sessionKind?: SessionKind | null;
  guestHandoffNote?: string | null;
}

export function authGetStatus(): Promise<AuthStatus> {
  return invokeCommand<AuthStatus>("auth_get_status", {});
}
