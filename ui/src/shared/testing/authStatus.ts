// What native's auth_get_status answers, signed out unless `over` says otherwise.

import type { AuthStatus } from "../authStatus";

export function authStatus(over: Partial<AuthStatus> = {}): AuthStatus {
  return {
    signedIn: false,
    email: null,
    displayName: null,
    profileId: null,
    profileName: null,
    language: null,
    isKidProfile: false,
    ...over,
  };
}
