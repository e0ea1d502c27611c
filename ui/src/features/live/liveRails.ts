// Channel rules shared by the home screen's live rails and the live TV settings: which channels
// of the channel list are visible under the profile's organisation and adult filter, the rails
// built from the favourites, and the settings' channel search.

import { hiddenByAdultFilter, type AdultFilter, type LiveChannel } from "./channelList";
import { orgSetsOf, shownChannels, shownUnder } from "./liveIndex";
import type { LiveView } from "./liveOrgStore";

/** Visible unless hidden by id, in a hidden category, or filtered as adult. */
export function channelVisible(channel: LiveChannel, view: LiveView, filter: AdultFilter): boolean {
  if (view.hiddenChannelIds.includes(channel.id)) return false;
  if (channel.group && view.hiddenCategories.includes(channel.group)) return false;
  return !hiddenByAdultFilter(channel, filter);
}

export const MY_CHANNELS_ROW_ID = "playlist:favorite:livetv";
export const RAIL_LIMIT = 24;

export interface LiveRail {
  id: string;
  title: string;
  channels: LiveChannel[];
  /** Where "View all" leads. */
  viewAll: string;
}

/** Where a channel card leads. */
export function channelLink(channel: LiveChannel): string {
  return `/live?channel=${encodeURIComponent(channel.id)}`;
}

/**
 * "My Channels" (the favourite channel ids in their saved order) and one rail per favourite
 * category (that group's channels in list order), each with at most 24 visible channels;
 * empty rails are dropped. A category rail's id takes the account-form category id at the
 * same position when the account lists exactly as many categories as there are favourites.
 */
export function buildLiveRails(
  channels: LiveChannel[],
  view: LiveView,
  filter: AdultFilter,
  accountCategories: unknown[] | null = null,
): { mine: LiveRail | null; categories: LiveRail[] } {
  // One pass over the channels the adult filter lets through (kept with the list, as the live
  // screen keeps them): the organisation's lists are read as sets, and each favourite
  // category's rail collects its first channels as they come.
  const sets = orgSetsOf(view);
  const byId = new Map<string, LiveChannel>();
  const railOf = new Map<string, LiveChannel[]>(view.favoriteCategories.map((name) => [name, []]));
  for (const c of shownChannels(channels, filter)) {
    if (!shownUnder(c, sets)) continue;
    byId.set(c.id, c);
    const rail = c.group ? railOf.get(c.group) : undefined;
    if (rail && rail.length < RAIL_LIMIT) rail.push(c);
  }
  const mineChannels = view.favoriteChannelIds
    .map((id) => byId.get(id))
    .filter((c): c is LiveChannel => c !== undefined)
    .slice(0, RAIL_LIMIT);
  const mine: LiveRail | null = mineChannels.length
    ? { id: MY_CHANNELS_ROW_ID, title: "My Channels", channels: mineChannels, viewAll: "/live?tab=mine" }
    : null;
  const sameCount = Array.isArray(accountCategories) && accountCategories.length === view.favoriteCategories.length;
  const categories: LiveRail[] = [];
  view.favoriteCategories.forEach((name, i) => {
    const railChannels = railOf.get(name) ?? [];
    if (!railChannels.length) return;
    const accountId = sameCount ? categoryIdText(accountCategories![i]) : null;
    categories.push({
      id: `playlist:category:live:${accountId ?? encodeURIComponent(name)}`,
      title: name,
      channels: railChannels,
      viewAll: `/live?category=${encodeURIComponent(name)}`,
    });
  });
  return { mine, categories };
}

/** An account-form category entry (a category id) as text. */
function categoryIdText(entry: unknown): string | null {
  if (typeof entry === "string" && entry.trim()) return entry.trim();
  if (typeof entry === "number") return String(entry);
  return null;
}

/** The first 30 channels whose name or group holds the trimmed search, in lower case. */
export function searchChannels(channels: LiveChannel[], search: string, limit = 30): LiveChannel[] {
  const needle = search.trim().toLowerCase();
  const found = needle
    ? channels.filter((c) => c.name.toLowerCase().includes(needle) || (c.group ?? "").toLowerCase().includes(needle))
    : channels;
  return found.slice(0, limit);
}

/** Favourites a channel at the front, or takes it out wherever it is. */
export function toggleFavoriteChannel(view: LiveView, id: string): LiveView {
  const list = view.favoriteChannelIds;
  return { ...view, favoriteChannelIds: list.includes(id) ? list.filter((x) => x !== id) : [id, ...list] };
}

/** Hides a channel at the end, or shows it again. */
export function toggleHiddenChannel(view: LiveView, id: string): LiveView {
  const list = view.hiddenChannelIds;
  return { ...view, hiddenChannelIds: list.includes(id) ? list.filter((x) => x !== id) : [...list, id] };
}
