// The play gate every Play and Sources action passes: a guest, or an account with no playlist,
// add-on or debrid resolver at all, is sent to the where-to-watch dialog instead of playing.

import { errorText } from "../../shared/bridge";
import { currentSession, restoreSession, sessionKindOf, type PageSession } from "../../shared/session";
import { thirdpartiesList, resolversList } from "../mediaSources/mediaSources";
import { playlistsList } from "../playlists/playlists";

export type Wording = "guest" | "no-source";

export type GateAnswer =
  | { kind: "allowed" }
  | { kind: "where-to-watch"; wording: Wording }
  | { kind: "error"; text: string };

export interface GateLists {
  playlists: () => Promise<unknown[]>;
  addons: () => Promise<unknown[]>;
  resolvers: () => Promise<unknown[]>;
}

const nativeLists: GateLists = { playlists: playlistsList, addons: thirdpartiesList, resolvers: resolversList };

function isGuest(session: PageSession | null): boolean {
  if (!session) return true;
  if (sessionKindOf(session) !== "account") return true;
  return (session.profileId ?? "").startsWith("guest_");
}

export async function checkPlayGate(lists: GateLists = nativeLists): Promise<GateAnswer> {
  const session = currentSession() ?? (await restoreSession());
  if (isGuest(session)) return { kind: "where-to-watch", wording: "guest" };
  try {
    const [p, a, r] = await Promise.all([lists.playlists(), lists.addons(), lists.resolvers()]);
    const count = (p?.length ?? 0) + (a?.length ?? 0) + (r?.length ?? 0);
    return count === 0 ? { kind: "where-to-watch", wording: "no-source" } : { kind: "allowed" };
  } catch (e) {
    return { kind: "error", text: errorText(e) };
  }
}

// ---- where-to-watch texts --------------------------------------------------------------------

/** The where-to-watch site; a setting of this build. */
export const WHERE_TO_WATCH_SITE = "https://www.justwatch.com";

export function whereToWatchLink(title: string | null | undefined, year?: number | null, site = WHERE_TO_WATCH_SITE): string {
  const name = (title ?? "").trim();
  if (!name) return site;
  const query = year && year > 0 ? `${name} ${year}` : name;
  return `${site}/us/search?q=${encodeURIComponent(query)}`;
}

export function whereToWatchHeading(title: string | null | undefined, year?: number | null): string {
  const name = (title ?? "").trim();
  if (!name) return "Where to watch";
  return year && year > 0 ? `${name} (${year})` : name;
}

export function whereToWatchText(wording: Wording, title: string | null | undefined, live = false): string {
  if (live && wording === "no-source") return "Live TV needs a playlist on this account. Add a Media Source, or browse titles on JustWatch.";
  const name = (title ?? "").trim() || "this title";
  return wording === "guest"
    ? `JustWatch lists where to watch ${name}. A Guest profile does not play inside Brivanta.`
    : `JustWatch lists where to watch ${name}. Add a Debrid resolver, add-on, or playlist to play it here.`;
}

export const GATE_ERROR_TITLE = "Could not check Media Sources";
