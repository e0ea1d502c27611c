// The live channel list kept as indexes, built once per list so that a keystroke, a star, a hide
// or a player update costs what it changes and not what the list holds: the channels by group
// (in first-seen order) and by id, each channel's lower-case search texts, the organisation's
// lists as sets, and the A–Z order of a group, sorted once with one collator and kept for as
// long as the group's array lives.

import { adultFilterOfList, nextTask, type AdultFilter, type LiveChannel } from "./channelList";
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
  /** The ids more than one channel has. */
  repeatedIds: ReadonlySet<string>;
  keys: ReadonlyMap<LiveChannel, ChannelKeys>;
}

export const lower = (s: string | null | undefined) => (s ?? "").toLowerCase();

/**
 * The lower-case search texts of a list's channels as arrays in the list's order, so that a
 * search reads them by position instead of looking each channel up.
 */
export interface ListKeys {
  names: readonly string[];
  groups: readonly string[];
  nows: readonly string[];
}

// The search texts of the lists the index made (each group, the ungrouped channels) and of
// their A–Z orders, kept with the list's array.
const keysOfLists = new WeakMap<readonly LiveChannel[], ListKeys>();

interface KeyColumns {
  names: string[];
  groups: string[];
  nows: string[];
}

const newColumns = (): KeyColumns => ({ names: [], groups: [], nows: [] });

export function indexChannels(channels: readonly LiveChannel[]): ChannelIndex {
  const groups = new Map<string, LiveChannel[]>();
  const groupKeys = new Map<string, string>();
  const ungrouped: LiveChannel[] = [];
  const byId = new Map<string, LiveChannel>();
  const keys = new Map<LiveChannel, ChannelKeys>();
  const columns = new Map<string, KeyColumns>();
  const ungroupedColumns = newColumns();
  for (const c of channels) {
    byId.set(c.id, c);
    let groupKey = "";
    let into = ungroupedColumns;
    if (c.group) {
      const list = groups.get(c.group);
      if (list) {
        list.push(c);
        into = columns.get(c.group)!;
      } else {
        groups.set(c.group, [c]);
        groupKeys.set(c.group, lower(c.group));
        columns.set(c.group, (into = newColumns()));
      }
      groupKey = groupKeys.get(c.group)!;
    } else ungrouped.push(c);
    const key = { name: lower(c.name), group: groupKey, now: lower(c.nowPlaying) };
    keys.set(c, key);
    into.names.push(key.name);
    into.groups.push(key.group);
    into.nows.push(key.now);
  }
  for (const [name, list] of groups) keysOfLists.set(list, columns.get(name)!);
  keysOfLists.set(ungrouped, ungroupedColumns);
  return { channels, groups, groupKeys, ungrouped, byId, repeatedIds: repeatedIdsOf(channels, byId.size), keys };
}

/** The ids more than one of the channels has; `distinct` ids in all, counted already. */
function repeatedIdsOf(channels: readonly LiveChannel[], distinct: number): ReadonlySet<string> {
  const repeated = new Set<string>();
  if (distinct === channels.length) return repeated;
  const seen = new Set<string>();
  for (const c of channels) {
    if (seen.has(c.id)) repeated.add(c.id);
    else seen.add(c.id);
  }
  return repeated;
}

/** The search texts of a list of the index's channels: kept for the index's own lists, else read from the index. */
export function listKeys(index: ChannelIndex, list: readonly LiveChannel[]): ListKeys {
  const kept = keysOfLists.get(list);
  if (kept) return kept;
  const made = newColumns();
  for (const c of list) {
    const key = index.keys.get(c) ?? { name: lower(c.name), group: lower(c.group), now: lower(c.nowPlaying) };
    made.names.push(key.name);
    made.groups.push(key.group);
    made.nows.push(key.now);
  }
  return made;
}

// The shown lists and indexes kept with the list they were computed from. The channel list of
// an unchanged answer is the same array on every entry of the live screen, so entering again
// filters and indexes nothing; a list no longer held takes its entries with it.
const shownOfLists = new WeakMap<readonly LiveChannel[], Map<string, readonly LiveChannel[]>>();
const indexOfLists = new WeakMap<readonly LiveChannel[], ChannelIndex>();
/** Filters kept per list: the two adult settings, each with and without learnt adult titles. */
const SHOWN_KEPT = 4;

/**
 * The channels that pass the adult filter and are not among `adultIds` (channel ids joined
 * by new lines, or empty), in list order: the list itself when nothing is filtered. The same
 * array for the same list, filter settings and ids.
 */
export function shownChannels(channels: readonly LiveChannel[], filter: AdultFilter, adultIds = ""): readonly LiveChannel[] {
  if (!filter.active && !adultIds) return channels;
  const key = shownKey(filter, adultIds);
  let kept = shownOfLists.get(channels);
  if (!kept) shownOfLists.set(channels, (kept = new Map()));
  const held = kept.get(key);
  if (held) return held;
  const learnt = new Set(adultIds ? adultIds.split("\n") : []);
  const adult = adultFilterOfList(filter);
  const shown = channels.filter((c) => !adult(c) && !learnt.has(c.id));
  if (kept.size >= SHOWN_KEPT) kept.delete(kept.keys().next().value!);
  kept.set(key, shown);
  return shown;
}

const shownKey = (filter: AdultFilter, adultIds: string) => `${filter.active ? "a" : "-"}${filter.kids ? "k" : "-"}\n${adultIds}`;

/** The index of a list, built once and kept with the list's array (which is never changed). */
export function channelIndexOf(channels: readonly LiveChannel[]): ChannelIndex {
  let index = indexOfLists.get(channels);
  if (!index) indexOfLists.set(channels, (index = indexChannels(channels)));
  return index;
}

/** Whether the index of `channels` is kept already. */
export function hasChannelIndex(channels: readonly LiveChannel[]): boolean {
  return indexOfLists.has(channels);
}

/**
 * Filters a newly loaded list and indexes what it shows ahead of drawing it, each step in a
 * task of its own unless its outcome is kept already, so that no single task does it all.
 */
export async function prepareShown(channels: readonly LiveChannel[], filter: AdultFilter): Promise<void> {
  if (filter.active && !shownOfLists.get(channels)?.has(shownKey(filter, ""))) {
    await nextTask();
    shownChannels(channels, filter);
  }
  const shown = shownChannels(channels, filter);
  if (!indexOfLists.has(shown)) {
    await nextTask();
    channelIndexOf(shown);
  }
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
  const keys = keysOfLists.get(list);
  if (keys) keysOfLists.set(sorted, { names: order.map((i) => keys.names[i]), groups: order.map((i) => keys.groups[i]), nows: order.map((i) => keys.nows[i]) });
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
