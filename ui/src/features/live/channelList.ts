// The live channel list as the page uses it: live_channels read into the page's channel form
// (empty optional members dropped), the groups (the answer's, else the channels' own, sorted),
// the failure form, the sample list of the mock data mode, the sidebar's source line, and the
// adult test and filter that the live screen, the home rails and the guide share.

import { errorText } from "../../shared/bridge";
import { isMockMode, loadSampleChannels } from "../../shared/dataMode";
import { liveChannels, type LiveChannelDto, type LiveChannelsResult } from "./live";

export interface LiveChannel {
  id: string;
  name: string;
  streamId: string | number | null;
  logo?: string;
  url: string;
  /** Only when non-empty. */
  candidates?: string[];
  group?: string;
  nowPlaying?: string;
  nextPlaying?: string;
}

export interface ChannelList {
  channels: LiveChannel[];
  groups: string[];
  source: string;
  partial: boolean;
  message: string | null;
  /** No Primary Live TV playlist on the account. */
  noPrimary: boolean;
}

export const NO_PRIMARY_SOURCE = "no-primary";
export const MOCK_SOURCE = "mock";
export const ERROR_SOURCE = "error";

function text(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  return value.trim() ? value : undefined;
}

export function channelOf(dto: Partial<LiveChannelDto>): LiveChannel {
  const channel: LiveChannel = {
    id: String(dto.id ?? ""),
    name: String(dto.name ?? ""),
    streamId: dto.streamId ?? null,
    url: String(dto.url ?? ""),
  };
  const logo = text(dto.logo);
  if (logo) channel.logo = logo;
  const candidates = Array.isArray(dto.candidates) ? dto.candidates.filter((c): c is string => typeof c === "string" && c.trim() !== "") : [];
  if (candidates.length > 0) channel.candidates = candidates;
  const group = text(dto.group);
  if (group) channel.group = group;
  const now = text(dto.nowPlaying);
  if (now) channel.nowPlaying = now;
  const next = text(dto.nextPlaying);
  if (next) channel.nextPlaying = next;
  return channel;
}

/** The sorted distinct groups of the channels. */
export function groupsOf(channels: LiveChannel[]): string[] {
  return [...new Set(channels.map((c) => c.group).filter((g): g is string => Boolean(g)))].sort();
}

// The page form of each answer object read: the bridge answers an unchanged list with the very
// object it gave before, so entering the live screen again reads no channel twice. The list and
// its channels are shared by every reader from then on and are never changed in place.
const listsOfAnswers = new WeakMap<object, ChannelList>();

/** The page form of a live_channels answer; the same list for the same answer object. */
export function channelListOf(answer: Partial<LiveChannelsResult>): ChannelList {
  if (typeof answer !== "object" || answer === null) return readChannelList({});
  const kept = listsOfAnswers.get(answer);
  if (kept) return kept;
  const list = readChannelList(answer);
  listsOfAnswers.set(answer, list);
  return list;
}

function readChannelList(answer: Partial<LiveChannelsResult>): ChannelList {
  const channels = (Array.isArray(answer.channels) ? answer.channels : []).map(channelOf);
  const given = Array.isArray(answer.groups) ? answer.groups.filter((g): g is string => typeof g === "string") : [];
  const source = typeof answer.source === "string" ? answer.source : "";
  return {
    channels,
    groups: given.length > 0 ? given : groupsOf(channels),
    source,
    partial: Boolean(answer.partial),
    message: typeof answer.message === "string" && answer.message ? answer.message : null,
    noPrimary: source === NO_PRIMARY_SOURCE,
  };
}

export function failedChannelList(error: unknown): ChannelList {
  return { channels: [], groups: [], source: ERROR_SOURCE, partial: true, message: errorText(error), noPrimary: false };
}

/** Resolves in a later task, so that what follows does not lengthen the current one. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The channel list of the Primary Live TV playlist; never fails (a failure is the error form). */
export async function loadChannelList(fetch: () => Promise<LiveChannelsResult> = liveChannels): Promise<ChannelList> {
  if (isMockMode()) {
    const channels = (await loadSampleChannels()).map(channelOf);
    return { channels, groups: groupsOf(channels), source: MOCK_SOURCE, partial: false, message: null, noPrimary: false };
  }
  try {
    const answer = await fetch();
    // A new answer is read in a task of its own, not in the one that received and parsed it.
    if (typeof answer === "object" && answer !== null && !listsOfAnswers.has(answer)) await nextTask();
    return channelListOf(answer);
  } catch (e) {
    return failedChannelList(e);
  }
}

/** The sidebar's source line: "Primary · " + the playlist for a "primary:" source, else "Primary". */
export function sourceLine(source: string): string {
  return source.startsWith("primary:") ? `Primary · ${source.slice("primary:".length)}` : "Primary";
}

// ---- adult filtering -------------------------------------------------------------------------

const ADULT_MARKS = ["18+", "+18", "21+"];
const ADULT_WORDS = ["adult", "xxx", "porn", "porno", "hentai", "softcore", "erotic", "erotik"];
// One of the words as a whole word: a run of letters and digits with neither just before nor
// after it. Tested on the lower-case text without splitting it, as a list of 50,000 channels
// is tested name by name.
const ADULT_WORD = new RegExp(`(?:^|[^a-z0-9])(?:${ADULT_WORDS.join("|")})(?![a-z0-9])`);

/** A text looks adult when it holds "18+", "+18" or "21+", or one of the adult words. */
export function looksAdult(text: string | null | undefined): boolean {
  if (!text) return false;
  const lower = text.toLowerCase();
  if (ADULT_MARKS.some((m) => lower.includes(m))) return true;
  return ADULT_WORD.test(lower);
}

export interface AdultFilter {
  /** Filtering applies: a kids profile, or hideAdult not false. */
  active: boolean;
  kids: boolean;
}

export function adultFilterOf(isKidProfile: boolean, hideAdult: boolean | null | undefined): AdultFilter {
  return { active: isKidProfile || hideAdult !== false, kids: isKidProfile };
}

/** Whether adult filtering hides the channel: its name or group, for kids also now or next. */
export function hiddenByAdultFilter(channel: LiveChannel, filter: AdultFilter): boolean {
  if (!filter.active) return false;
  if (looksAdult(channel.name) || looksAdult(channel.group)) return true;
  return filter.kids && (looksAdult(channel.nowPlaying) || looksAdult(channel.nextPlaying));
}

/**
 * The adult filter for a whole list at once: the same test as `hiddenByAdultFilter`, with each
 * group's name judged once rather than once per channel.
 */
export function adultFilterOfList(filter: AdultFilter): (channel: LiveChannel) => boolean {
  if (!filter.active) return () => false;
  const groups = new Map<string, boolean>();
  return (channel) => {
    if (looksAdult(channel.name)) return true;
    if (channel.group) {
      let adult = groups.get(channel.group);
      if (adult === undefined) groups.set(channel.group, (adult = looksAdult(channel.group)));
      if (adult) return true;
    }
    return filter.kids && (looksAdult(channel.nowPlaying) || looksAdult(channel.nextPlaying));
  };
}
