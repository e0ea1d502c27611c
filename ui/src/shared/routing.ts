// Route decisions that do not need React: deep-link parsing and the pending deep link, the
// last browse route, and what each guard and landing screen does with a session.

import { type PageSession, profileIdOf, sessionKindOf } from "./session";
import { sessionKeys, sessionStore } from "./storageKeys";

// ---- routes --------------------------------------------------------------------------------

/** The router's future flags the page runs with (the hash router, and the tests' memory ones). */
export const ROUTER_FUTURE = { v7_startTransition: true, v7_relativeSplatPath: true } as const;

/** The path part of a route (before "?" and "#"). */
export function pathOf(route: string): string {
  const cut = route.search(/[?#]/);
  return cut < 0 ? route : route.slice(0, cut);
}

const NON_BROWSE = ["/player", "/devices", "/settings/profiles", "/settings/devices"];

/** Routes never remembered as the last browse route, nor opened by a deep link in a guest session. */
export function isNonBrowseRoute(route: string): boolean {
  const path = pathOf(route);
  return NON_BROWSE.some((p) => path === p || path.startsWith(`${p}/`));
}

export function storeLastBrowse(route: string): void {
  if (route.startsWith("/") && !isNonBrowseRoute(route)) sessionStore.set(sessionKeys.lastBrowse, route);
}

export function lastBrowseRoute(): string {
  const route = sessionStore.get(sessionKeys.lastBrowse);
  return route && route.startsWith("/") && !isNonBrowseRoute(route) ? route : "/";
}

/** Where the sign-in and registration "Back" goes on a window without history. */
export function authBackFallback(): string {
  const route = lastBrowseRoute();
  const path = pathOf(route);
  return path === "/login" || path === "/register" ? "/" : route;
}

/** A landing target after a profile is chosen: "/" stands in for none, "/login" and "/profiles". */
export function landingTarget(target: string | null | undefined): string {
  if (!target) return "/";
  const path = pathOf(target);
  return path === "/login" || path === "/profiles" ? "/" : target;
}

// ---- guards --------------------------------------------------------------------------------

export type GuardDecision = { show: true } | { show: false; redirect: string };

/** The profile guard: a chosen profile shows the route, else the matching profile choice. */
export function profileGuardDecision(session: PageSession | null): GuardDecision {
  if (profileIdOf(session)) return { show: true };
  return { show: false, redirect: sessionKindOf(session) === "account" ? "/profiles" : "/whos-watching" };
}

/** The account guard shows its route only in an account session (else the account gate). */
export function accountGuardAllows(session: PageSession | null): boolean {
  return sessionKindOf(session) === "account";
}

/** Sign-in screen on mount: leave for a route, or show the form. */
export type SignInLanding =
  | { kind: "form" }
  | { kind: "chosen" } // signed in with a profile: take the pending link, else the route it came from
  | { kind: "profiles" }; // signed in without a profile

export function signInLanding(session: PageSession | null): SignInLanding {
  if (!session?.signedIn) return { kind: "form" };
  return profileIdOf(session) ? { kind: "chosen" } : { kind: "profiles" };
}

/** Account profile choice on mount: stay, or where a session of another kind goes. */
export function profilesScreenRedirect(session: PageSession | null): string | null {
  if (sessionKindOf(session) === "account") return null;
  return profileIdOf(session) ? "/" : "/whos-watching";
}

/** Guest profile choice on mount: stay, or where an account session goes. */
export function guestScreenRedirect(session: PageSession | null): string | null {
  if (sessionKindOf(session) !== "account") return null;
  return profileIdOf(session) ? "/" : "/profiles";
}

// ---- deep links ----------------------------------------------------------------------------

function decode(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * The query of an address read as form fields ("+" is a blank), or null when any of its
 * escapes is malformed: a link like that opens nothing rather than a guess at its text.
 */
function strictQuery(search: string): URLSearchParams | null {
  const fields = new URLSearchParams();
  for (const pair of search.replace(/^\?/, "").split("&")) {
    if (pair === "") continue;
    const cut = pair.indexOf("=");
    const name = decode((cut < 0 ? pair : pair.slice(0, cut)).replace(/\+/g, " "));
    const value = decode((cut < 0 ? "" : pair.slice(cut + 1)).replace(/\+/g, " "));
    if (name === null || value === null) return null;
    fields.append(name, value);
  }
  return fields;
}

/** The route a "brivanta:" address opens, or null (also for an address with a malformed escape). */
export function parseDeepLink(text: string | null | undefined): string | null {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return null;
  const normalised = trimmed.replace(/^brivanta:\/*/i, "brivanta://");
  let url: URL;
  try {
    url = new URL(normalised);
  } catch {
    return null;
  }
  if (url.protocol.toLowerCase() !== "brivanta:") return null;
  const query = strictQuery(url.search);
  if (query === null || decode(url.pathname) === null) return null;
  const host = url.host.toLowerCase();
  const segments = url.pathname.split("/").filter((s) => s !== "");
  const first = segments[0];

  if (host === "detail" || first === "detail") {
    const raw =
      host === "detail"
        ? segments.length
          ? segments.join("/")
          : url.pathname.replace(/^\//, "")
        : segments.slice(1).join("/");
    const id = decode(raw)?.trim();
    if (!id) return null;
    return `/detail/${encodeURIComponent(id)}`;
  }
  if (host === "search" || first === "search") {
    const q = (query.get("q") ?? "").trim();
    return q ? `/search?q=${encodeURIComponent(q)}` : "/search";
  }
  if (host === "live" || first === "live") {
    const channel = (query.get("channel") ?? "").trim();
    if (channel) return `/live?channel=${encodeURIComponent(channel)}`;
    const next = host === "live" ? segments[0] : segments[1];
    if (next !== undefined) {
      const id = decode(next);
      if (id === null) return null;
      return `/live?channel=${encodeURIComponent(id)}`;
    }
    return "/live";
  }
  if (host === "home" || first === "home" || (host === "" && segments.length === 0)) return "/";
  return null;
}

export function rememberPendingDeepLink(route: string): void {
  sessionStore.set(sessionKeys.pendingDeepLink, route);
}

export function peekPendingDeepLink(): string | null {
  return sessionStore.get(sessionKeys.pendingDeepLink) || null;
}

export function takePendingDeepLink(): string | null {
  const route = peekPendingDeepLink();
  sessionStore.remove(sessionKeys.pendingDeepLink);
  return route;
}

/** A deep link opens now for a signed-in profile, or for a guest profile on a browse route. */
export function canRouteDeepLink(route: string, session: PageSession | null): boolean {
  if (!profileIdOf(session)) return false;
  if (session?.signedIn) return true;
  return sessionKindOf(session) === "guest" && !isNonBrowseRoute(route);
}

// ---- device check --------------------------------------------------------------------------

export interface SnapshotFlags {
  deviceRevoked: boolean;
  needsEnroll: boolean;
}

/** Device Manager: what one snapshot leads to. */
export type SnapshotStep =
  | { kind: "revoked" } // take it, clear the session, go to "/whos-watching"
  | { kind: "enroll" } // a first snapshot that needs enrolment: enrol, apply the answer
  | { kind: "show" } // take it and stay (still not enrolled)
  | { kind: "leave" }; // take it and leave

export function snapshotStep(snapshot: SnapshotFlags, first: boolean): SnapshotStep {
  if (snapshot.deviceRevoked) return { kind: "revoked" };
  if (snapshot.needsEnroll) return first ? { kind: "enroll" } : { kind: "show" };
  return { kind: "leave" };
}

/** Where the Device Manager goes when it leaves; a link taken without a profile is dropped. */
export function deviceManagerExit(session: PageSession | null, taken: string | null): string {
  if (!profileIdOf(session)) return "/profiles";
  return taken ?? "/";
}

/** Main layout's device check: where a snapshot sends the visitor, if anywhere. */
export function mainLayoutDeviceRedirect(snapshot: SnapshotFlags): "/whos-watching" | "/devices" | null {
  if (snapshot.deviceRevoked) return "/whos-watching";
  if (snapshot.needsEnroll) return "/devices";
  return null;
}
