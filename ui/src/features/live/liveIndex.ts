// The live channel list kept as indexes, built once per list so that a keystroke, a star, a hide
// or a player update costs what it changes and not what the list holds: the channels by group
// (in first-seen order) and by id, each channel's lower-case search texts, the organisation's
// lists as sets, and the A–Z order of a group, sorted once with one collator and kept for as
// long as the group's array lives.

import type { LiveChannel } from "./channelList";
import type { LiveView } from "./liveOrgStore";

/** A channel's texts in lower case, as the searches compare them. */
export interface ChannelKeys {
  name: string;
  group: string;
  now: string;
}

export interface ChannelIndex {
  /** The channels in list order. */
  channels: readonly LiveChannel[];
  /** Each group's channels in list order; the groups in first-seen order. */
  groups: ReadonlyMap<string, readonly LiveChannel[]>;
  /** Each group's name in lower case. */
  groupKeys: ReadonlyMap<string, string>;
  /** The channels without group, in list order. */
  ungrouped: readonly LiveChannel[];
  /** The channel of each id (the last one when ids repeat). */
  byId: ReadonlyMap<string, LiveChannel>;
  keys: ReadonlyMap<LiveChannel, ChannelKeys>;
}

export const lower = (s: string | null | undefined) => (s ?? "").toLowerCase();

export function indexChannels(channels: readonly LiveChannel[]): ChannelIndex {
  const groups = new Map<string, LiveChannel[]>();
  const groupKeys = new Map<string, string>();
  const ungrouped: LiveChannel[] = [];
  const byId = new Map<string, LiveChannel>();
  const keys = new Map<LiveChannel, ChannelKeys>();
  for (const c of channels) {
    byId.set(c.id, c);
    let groupKey = "";
    if (c.group) {
      const list = groups.get(c.group);
      if (list) list.push(c);
      else {
        groups.set(c.group, [c]);
        groupKeys.set(c.group, lower(c.group));
      }
      groupKey = groupKeys.get(c.group)!;
    } else ungrouped.push(c);
    keys.set(c, { name: lower(c.name), group: groupKey, now: lower(c.nowPlaying) });
  }
  return { channels, groups, groupKeys, ungrouped, byId, keys };
}

/** The organisation's four lists as sets, for membership tests per channel or row. */
export interface OrgSets {
  favoriteCategories: ReadonlySet<string>;
  hiddenCategories: ReadonlySet<string>;
  favoriteChannelIds: ReadonlySet<string>;
  hiddenChannelIds: ReadonlySet<string>;
}

export function orgSetsOf(view: Pick<LiveView, keyof OrgSets> | { [K in keyof OrgSets]: readonly string[] }): OrgSets {
  return {
    favoriteCategories: new Set(view.favoriteCategories),
    hiddenCategories: new Set(view.hiddenCategories),
    favoriteChannelIds: new Set(view.favoriteChannelIds),
    hiddenChannelIds: new Set(view.hiddenChannelIds),
  };
}

/** Neither the channel nor its category is hidden. */
export function shownUnder(channel: LiveChannel, sets: OrgSets): boolean {
  if (sets.hiddenChannelIds.has(channel.id)) return false;
  return !(channel.group && sets.hiddenCategories.has(channel.group));
}

/** The one collator of the A–Z order: letters compared without regard to case or accents. */
export const nameCollator = new Intl.Collator(undefined, { sensitivity: "base" });
export const byName = (a: string, b: string) => nameCollator.compare(a, b);

const sortedLists = new WeakMap<readonly LiveChannel[], readonly LiveChannel[]>();

/**
 * The channels A–Z by name (equal names keep their order). The order of a list is sorted once
 * and kept with the list's array, so a group shown A–Z again costs nothing.
 */
export function sortedByName(list: readonly LiveChannel[]): readonly LiveChannel[] {
  const kept = sortedLists.get(list);
  if (kept) return kept;
  const names = list.map((c) => c.name);
  const order = list.map((_, i) => i).sort((a, b) => nameCollator.compare(names[a], names[b]) || a - b);
  const sorted = order.map((i) => list[i]);
  sortedLists.set(list, sorted);
  return sorted;
}

/** Whether the A–Z order of `list` is kept already. */
export function hasSortedOrder(list: readonly LiveChannel[]): boolean {
  return sortedLists.has(list);
}

/** Lists at least this long are sorted ahead: their sort takes tens of milliseconds. */
export const SORT_AHEAD_MIN = 1000;

/**
 * Sorts a long list A–Z in a task of its own `delayMs` from now, unless its order is kept
 * already, so that turning A–Z on finds the order ready instead of sorting in the click's
 * task. Answers the cancel.
 */
export function sortAhead(list: readonly LiveChannel[], delayMs = 300): () => void {
  if (list.length < SORT_AHEAD_MIN || sortedLists.has(list)) return () => undefined;
  const timer = setTimeout(() => sortedByName(list), delayMs);
  return () => clearTimeout(timer);
}

/** The previous array when `next` holds the same texts in the same order, else `next`. */
export function sameOr<T>(previous: readonly T[] | undefined, next: readonly T[]): readonly T[] {
  if (!previous || previous.length !== next.length) return next;
  for (let i = 0; i < next.length; i++) if (previous[i] !== next[i]) return next;
  return previous;
}
