// The live TV screen's decisions as plain functions: which categories the sidebar lists, how
// the organisation lists change, which channels the guide lists and how many rows it draws,
// which channel tunes by itself, the recent categories, what the screen draws and when its
// surface is held hidden, the sidebar width, and the guide grid's geometry (scale, marks, cells).

import { MOCK_SOURCE, type ChannelList, type LiveChannel } from "./channelList";
import { emptyView, type LiveView } from "./liveOrgStore";
import { byName, indexChannels, listKeys, lower, orgSetsOf, shownUnder, sortedByName, type ChannelIndex, type OrgSets } from "./liveIndex";
import { toggleFavoriteChannel } from "./liveRails";

/** The organisation lists in the page's form, as the live organisation store keeps them. */
export type OrgView = LiveView;

export const emptyOrgView = emptyView;

/** The two category choices that are not a group name. */
export const UNGROUPED_VIEW = "\u0000ungrouped";
export const HIDDEN_VIEW = "\u0000hidden";

export type SortOrder = "source" | "az";

/** Neither the channel nor its category is hidden. */
export function notHidden(channel: LiveChannel, view: OrgView): boolean {
  if (view.hiddenChannelIds.includes(channel.id)) return false;
  return !(channel.group && view.hiddenCategories.includes(channel.group));
}

// ---- categories sidebar ----------------------------------------------------------------------

export interface CategoryRow {
  name: string;
  count: number;
}

export interface Sidebar {
  myChannels: number;
  recent: CategoryRow[];
  favorites: CategoryRow[];
  other: CategoryRow[];
  /** Channels without group; null while searching. */
  ungrouped: number | null;
  hidden: CategoryRow[];
  /** The hidden view lists channels: a hidden category's or hidden channels. */
  hiddenView: boolean;
  /** A search text and no category row at all. */
  nothingFound: boolean;
}

/** The existing favourite channels that are neither hidden nor in a hidden category, in favourite order. */
export function myChannels(channels: readonly LiveChannel[], view: OrgView): LiveChannel[] {
  return myChannelsOf(indexChannels(channels), orgSetsOf(view), view);
}

function myChannelsOf(index: ChannelIndex, sets: OrgSets, view: OrgView): LiveChannel[] {
  const out: LiveChannel[] = [];
  for (const id of view.favoriteChannelIds) {
    const c = index.byId.get(id);
    if (c && shownUnder(c, sets)) out.push(c);
  }
  return out;
}

/** The sidebar of a channel list (indexed on the spot; the screen keeps its index). */
export function buildSidebar(channels: readonly LiveChannel[], view: OrgView, recent: string[], order: SortOrder, search: string): Sidebar {
  const index = indexChannels(channels);
  const sets = orgSetsOf(view);
  return { myChannels: myChannelsOf(index, sets, view).length, ...categoryRows(index, sets, view, recent, order, search) };
}

/** The number of My Channels entries. */
export function myChannelCount(index: ChannelIndex, sets: OrgSets, view: OrgView): number {
  return myChannelsOf(index, sets, view).length;
}

/** The sidebar's category rows of the indexed channels: everything but the My Channels count. */
export function categoryRows(index: ChannelIndex, sets: OrgSets, view: OrgView, recent: string[], order: SortOrder, search: string): Omit<Sidebar, "myChannels"> {
  const text = lower(search.trim());
  const { groups } = index;
  const row = (name: string): CategoryRow => ({ name, count: groups.get(name)?.length ?? 0 });
  const matches = (name: string) => {
    if (!text || (index.groupKeys.get(name) ?? lower(name)).includes(text)) return true;
    const list = groups.get(name);
    return list !== undefined && listKeys(index, list).names.some((n) => n.includes(text));
  };
  const visible = (name: string) => groups.has(name) && !sets.hiddenCategories.has(name) && matches(name);

  const favorites = view.favoriteCategories.filter(visible).sort(byName).map(row);
  let other = [...groups.keys()].filter((g) => !sets.favoriteCategories.has(g) && visible(g));
  if (order === "az") other = other.sort(byName);
  // Hidden names are listed when they are groups of the channels shown that match the search, as
  // the other sections' are: a name hidden under another list, or one whose channels the adult
  // filter removes, stays stored but is not shown.
  const hidden = view.hiddenCategories.filter((g) => groups.has(g) && matches(g)).sort(byName).map(row);
  const rows = {
    recent: recent.filter(visible).slice(0, 3).map(row),
    favorites,
    other: other.map(row),
    hidden,
  };
  const any = rows.recent.length + rows.favorites.length + rows.other.length + rows.hidden.length > 0;
  return {
    ...rows,
    ungrouped: text ? null : index.ungrouped.length,
    hiddenView: hasHiddenView(index, view),
    nothingFound: Boolean(text) && !any,
  };
}

/** Whether the hidden view lists channels: a hidden category's or hidden channels. */
export function hasHiddenView(index: ChannelIndex, view: OrgView): boolean {
  return view.hiddenCategories.some((g) => index.groups.has(g)) || view.hiddenChannelIds.some((id) => index.byId.has(id));
}

/** The recent categories after choosing `name`: it moves to the front, the first 3 remain. */
export function recordRecent(recent: string[], name: string): string[] {
  return [name, ...recent.filter((n) => n !== name)].slice(0, 3);
}

// ---- organisation changes (null: refused) ----------------------------------------------------

const without = (list: string[], value: string) => list.filter((x) => x !== value);

export function toggleFavoriteCategory(view: OrgView, name: string): OrgView | null {
  if (view.favoriteCategories.includes(name)) return { ...view, favoriteCategories: without(view.favoriteCategories, name) };
  if (view.hiddenCategories.includes(name)) return null;
  return { ...view, favoriteCategories: [...view.favoriteCategories, name] };
}

/** Hides a category (or shows it again when hidden); a favourite category is refused. */
export function toggleHiddenCategory(view: OrgView, name: string): OrgView | null {
  if (view.hiddenCategories.includes(name)) return showCategory(view, name);
  if (view.favoriteCategories.includes(name)) return null;
  return { ...view, hiddenCategories: [...view.hiddenCategories, name] };
}

export function showCategory(view: OrgView, name: string): OrgView {
  return { ...view, hiddenCategories: without(view.hiddenCategories, name) };
}

/** A favourite channel is taken out, another put first. */
export { toggleFavoriteChannel };

export function hideChannel(view: OrgView, id: string): OrgView {
  if (view.hiddenChannelIds.includes(id)) return view;
  return { ...view, hiddenChannelIds: [...view.hiddenChannelIds, id] };
}

export function showChannel(view: OrgView, id: string): OrgView {
  return { ...view, hiddenChannelIds: without(view.hiddenChannelIds, id) };
}

/** Each selected channel, in selection order, moves to the front: the last one selected ends first. */
export function addToMyChannels(view: OrgView, selected: string[]): OrgView {
  let ids = view.favoriteChannelIds;
  for (const id of selected) ids = [id, ...without(ids, id)];
  return { ...view, favoriteChannelIds: ids };
}

// ---- the guide's channel list ----------------------------------------------------------------

export interface GuideQuery {
  tab: "mine" | "guide";
  addMode: boolean;
  category: string | null;
  search: string;
  order: SortOrder;
}

/** The channels the guide lists (from the channels that pass adult filtering). */
export function guideChannels(channels: readonly LiveChannel[], view: OrgView, q: GuideQuery): readonly LiveChannel[] {
  return guideList(indexChannels(channels), orgSetsOf(view), view, q);
}

const NO_CHANNELS: readonly LiveChannel[] = [];

/**
 * The channels of a group or of the ungrouped view, in list order, as the index keeps them
 * (the same array while the index lives); null for no category and for the hidden view.
 */
export function categoryChannels(index: ChannelIndex, category: string | null): readonly LiveChannel[] | null {
  if (category === null || category === HIDDEN_VIEW) return null;
  if (category === UNGROUPED_VIEW) return index.ungrouped;
  return index.groups.get(category) ?? null;
}

/**
 * The guide's list from the index. A category's channels are taken in their kept A–Z order
 * (sorted once per group) and then filtered, which gives the order of sorting the filtered
 * list. `nowTitles` holds now-playing titles learnt since the list loaded; the search reads
 * them in place of the list's own.
 */
export function guideList(index: ChannelIndex, sets: OrgSets, view: OrgView, q: GuideQuery, nowTitles?: ReadonlyMap<string, string>): readonly LiveChannel[] {
  if (q.tab === "mine" && !q.addMode) {
    const mine = myChannelsOf(index, sets, view);
    return q.order === "az" ? sortedByName(mine) : mine;
  }
  if (q.category === null) return NO_CHANNELS;
  const hiddenView = q.category === HIDDEN_VIEW;
  let base: readonly LiveChannel[] = hiddenView ? index.channels.filter((c) => !shownUnder(c, sets)) : (categoryChannels(index, q.category) ?? NO_CHANNELS);
  if (q.order === "az") base = sortedByName(base);
  const text = lower(q.search.trim());
  // The hidden view lists hidden channels only. A category chosen by name (a hidden one too:
  // that is how its channels are seen) or the ungrouped view lists its channels less the hidden
  // ones: every channel there has the chosen group, so only the channel's own hiding counts,
  // and it needs a test per channel only when a channel is hidden.
  const testShown = !hiddenView && sets.hiddenChannelIds.size > 0;
  const listed = (c: LiveChannel) => !sets.hiddenChannelIds.has(c.id);
  if (!text) return testShown ? base.filter(listed) : base;
  // The search reads the list's lower-case texts by position; a channel with a learnt
  // now-playing title is searched on that title in place of the list's own.
  const keys = listKeys(index, base);
  const learnt = nowTitles && nowTitles.size > 0 ? nowTitles : null;
  const learntAt = learnt ? learntPositions(index, base, learnt) : [];
  const byChannel = learntAt === null ? learnt : null;
  const found: LiveChannel[] = [];
  let next = 0;
  // A group's text is tested once for a run of channels of that group.
  let group: string | null = null;
  let groupFound = false;
  for (let i = 0; i < base.length; i++) {
    const c = base[i];
    let now = keys.nows[i];
    if (learntAt !== null && next < learntAt.length && learntAt[next].at === i) now = learntAt[next++].title;
    else if (byChannel) {
      const title = byChannel.get(c.id);
      if (title !== undefined) now = lower(title);
    }
    if (testShown && !listed(c)) continue;
    if (keys.groups[i] !== group) {
      group = keys.groups[i];
      groupFound = group.includes(text);
    }
    if (groupFound || keys.names[i].includes(text) || (now !== "" && now.includes(text))) found.push(c);
  }
  return found;
}

/** Learnt titles past this many are looked up channel by channel. */
const LEARNT_FOUND_AHEAD = 64;

/**
 * The places in `base` of the channels with a learnt title, in order, each with its title in
 * lower case; null when they are better looked up channel by channel (many titles, or an id
 * that more than one channel has).
 */
function learntPositions(index: ChannelIndex, base: readonly LiveChannel[], learnt: ReadonlyMap<string, string>): { at: number; title: string }[] | null {
  if (learnt.size > LEARNT_FOUND_AHEAD) return null;
  const places: { at: number; title: string }[] = [];
  for (const [id, title] of learnt) {
    if (index.repeatedIds.has(id)) return null;
    const c = index.byId.get(id);
    const at = c ? base.indexOf(c) : -1;
    if (at >= 0) places.push({ at, title: lower(title) });
  }
  return places.sort((a, b) => a.at - b.at);
}

export const PAGE_ROWS = 40;
const DRAWN_WHOLE = 300;

/** How many rows are drawn: whole lists up to 300, else the paged count reaching at least the playing channel. */
export function drawnRows(length: number, paged: number, playingIndex: number): number {
  if (length <= DRAWN_WHOLE) return length;
  return Math.min(length, Math.max(paged, playingIndex + 1));
}

export function loadMoreText(remaining: number): string {
  return `Load more · ${remaining} left`;
}

/** The category that shows the channel: the hidden view, its group, else the ungrouped view. */
export function categoryOfChannel(channel: LiveChannel, view: OrgView): string {
  if (!notHidden(channel, view)) return HIDDEN_VIEW;
  return channel.group ?? UNGROUPED_VIEW;
}

// ---- automatic tune --------------------------------------------------------------------------

/**
 * The last channel when it still shows, else the first shown favourite, else the first shown
 * channel, among the `eligible` channels (those the adult filter lets through). The last
 * channel and the first shown one are looked up without testing the whole list, as a list
 * of tens of thousands is tuned into on every entry.
 */
export function autoTuneChannel(
  channels: readonly LiveChannel[],
  view: OrgView,
  lastChannelId: string | null | undefined,
  eligible: (channel: LiveChannel) => boolean = () => true,
): LiveChannel | null {
  const shown = (c: LiveChannel | undefined): c is LiveChannel => c !== undefined && notHidden(c, view);
  if (lastChannelId) {
    // The id's last eligible channel, the one a map of the eligible channels by id would hold.
    let last: LiveChannel | undefined;
    for (let i = channels.length - 1; i >= 0 && !last; i--) if (channels[i].id === lastChannelId && eligible(channels[i])) last = channels[i];
    if (shown(last)) return last;
  }
  if (view.favoriteChannelIds.length > 0) {
    const byId = new Map<string, LiveChannel>();
    for (const c of channels) if (eligible(c)) byId.set(c.id, c);
    for (const id of view.favoriteChannelIds) {
      const c = byId.get(id);
      if (shown(c)) return c;
    }
  }
  return channels.find((c) => notHidden(c, view) && eligible(c)) ?? null;
}

/**
 * The automatic tune's choice read from the index of the eligible channels, which the screen
 * keeps: the same choice as `autoTuneChannel` over the list with the same eligibility, found
 * by lookups instead of passes over the list (the index keeps the last channel of each id).
 */
export function autoTuneFromIndex(index: ChannelIndex, view: OrgView, lastChannelId: string | null | undefined): LiveChannel | null {
  const shown = (c: LiveChannel | undefined): c is LiveChannel => c !== undefined && notHidden(c, view);
  const last = lastChannelId ? index.byId.get(lastChannelId) : undefined;
  if (shown(last)) return last;
  for (const id of view.favoriteChannelIds) {
    const c = index.byId.get(id);
    if (shown(c)) return c;
  }
  return index.channels.find((c) => notHidden(c, view)) ?? null;
}

// ---- sidebar width ---------------------------------------------------------------------------

export const SIDEBAR_MIN = 280;
export const SIDEBAR_MAX = 460;
export const SIDEBAR_DEFAULT = 340;
export const SIDEBAR_STEP = 16;

export function clampSidebar(width: number): number {
  return Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, Math.round(width)));
}

/** The stored width read back: clamped to 280..460, the default when unreadable. */
export function storedSidebarWidth(stored: string | null): number {
  const n = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  return Number.isFinite(n) ? clampSidebar(n) : SIDEBAR_DEFAULT;
}

// ---- the screen's state and its surface --------------------------------------------------------

/**
 * What the screen draws in place of the gate: "loading" while any load of the list runs, a
 * reload too; "none" without a Primary playlist or without channels (a mock list excepted);
 * else "channels".
 */
export function liveScreenState(list: ChannelList | null, loading: boolean): "loading" | "none" | "channels" {
  if (!list || loading) return "loading";
  if (list.noPrimary || (list.channels.length === 0 && list.source !== MOCK_SOURCE)) return "none";
  return "channels";
}

/** The surface is held hidden unless the screen draws its channels and an active one shows no plate. */
export function surfaceHeld(screen: ReturnType<typeof liveScreenState>, active: boolean, plate: boolean): boolean {
  return screen !== "channels" || !active || plate;
}

/** The drawn width: 0 collapsed, else the stored width within max(160, layout width − 320). */
export function sidebarWidth(stored: number, collapsed: boolean, layoutWidth: number | null): number {
  if (collapsed) return 0;
  if (layoutWidth === null) return stored;
  return Math.min(stored, Math.max(160, layoutWidth - 320));
}

// ---- programmes and the guide grid -----------------------------------------------------------

export const GRID_BATCH = 40;

/** A programme time in milliseconds: seconds, milliseconds (10^12 and above) or "YYYY-MM-DD HH:MM:SS" local time. */
export function programTimeMs(value: unknown): number | null {
  if (typeof value === "number") {
    if (!Number.isFinite(value)) return null;
    return value >= 1e12 ? value : value * 1000;
  }
  if (typeof value !== "string" || !value.trim()) return null;
  const t = value.trim();
  if (/^\d+(\.\d+)?$/.test(t)) return programTimeMs(Number(t));
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})$/.exec(t);
  if (!m) return null;
  const ms = new Date(`${m[1]}-${m[2]}-${m[3]}T${m[4]}:${m[5]}:${m[6]}`).getTime();
  return Number.isFinite(ms) ? ms : null;
}

export const PX_PER_MINUTE = 4;
const MINUTE = 60_000;
const HALF_HOUR = 30 * MINUTE;

export interface GridScale {
  channelColumn: number;
  timelineWidth: number;
  windowStart: number;
  visibleEnd: number;
}

export function gridScale(windowStartMs: number, windowEndMs: number, gridWidth: number): GridScale {
  const channelColumn = gridWidth < 860 ? 200 : 320;
  const minutes = Math.max(1, (windowEndMs - windowStartMs) / MINUTE);
  const timelineWidth = Math.max(minutes * PX_PER_MINUTE, gridWidth - channelColumn);
  return { channelColumn, timelineWidth, windowStart: windowStartMs, visibleEnd: windowStartMs + (timelineWidth / PX_PER_MINUTE) * MINUTE };
}

export function xOf(scale: GridScale, ms: number): number {
  return ((ms - scale.windowStart) / MINUTE) * PX_PER_MINUTE;
}

/** Half-hour marks from the window start (seconds dropped, rounded down, moved on when before it) to the visible end. */
export function halfHourMarks(scale: GridScale): number[] {
  const start = new Date(scale.windowStart);
  start.setSeconds(0, 0);
  start.setMinutes(start.getMinutes() < 30 ? 0 : 30);
  let mark = start.getTime();
  if (mark < scale.windowStart) mark += HALF_HOUR;
  const out: number[] = [];
  for (; mark <= scale.visibleEnd; mark += HALF_HOUR) out.push(mark);
  return out;
}

/** The now line's position, with now held inside the window. */
export function nowLineX(scale: GridScale, windowEndMs: number, nowMs: number): number {
  return xOf(scale, Math.min(Math.max(nowMs, scale.windowStart), windowEndMs));
}

export function clockOf(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

export interface ProgramInput {
  title: string;
  start: unknown;
  end: unknown;
  description?: string | null;
}

export interface GridCell {
  left: number;
  width: number;
  current: boolean;
  text: string;
}

/** A programme's cell, or null when it lies outside the drawn window. */
export function gridCell(scale: GridScale, program: ProgramInput, nowMs: number): GridCell | null {
  const startKnown = programTimeMs(program.start);
  const endKnown = programTimeMs(program.end);
  const start = startKnown ?? scale.windowStart;
  const end = endKnown ?? start + HALF_HOUR;
  const from = Math.max(start, scale.windowStart);
  const to = Math.min(end, scale.visibleEnd);
  if (to <= from) return null;
  const times = startKnown !== null && endKnown !== null ? ` · ${clockOf(startKnown)}–${clockOf(endKnown)}` : "";
  return {
    left: xOf(scale, from),
    width: Math.max(24, xOf(scale, to) - xOf(scale, from)),
    current: start <= nowMs && nowMs < end,
    text: `${program.title}${times}`,
  };
}
