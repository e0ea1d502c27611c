// The live organisation of the current profile: favourite and hidden categories and
// channels. The lists are kept per profile on this device (the view) and mirrored into the
// account's record of the Primary Live TV playlist through the pull, project and push
// commands. A copy of the account record is kept per profile and playlist origin. A change
// whose account side did not go out (the pull, the projection or the push failed, sync was
// off, or no record was in use yet) is owed to the account: it survives a restart, and the
// next pull that reaches the account answers it, projects it and pushes it. The owed lists
// go out whole, as the user last saw them on this device, so they replace what another
// device wrote to the same playlist's organisation meanwhile. Pulls are single-flight;
// pulls, changes and pushes run one after another, so a pull never reads the account before
// a change or a push made ahead of it is through, and a pull that a change overtook answers
// that change's lists. Entries the playlist no longer holds are left out of the account
// form by the projection; they stay in the view, and the note names them. Work for one
// profile lapses when another is in use: it writes nothing more and answers nobody, and the
// store empties. Subscribers hear the note shown under the lists.
//
// Offers: readView, pull, change, subscribeNote, currentNote, syncEnabled,
// accountCategories, and
// createLiveOrgStore for a store of its own (tests).

import { errorText } from "../../shared/bridge";
import { currentSession, onProfileChange, profileIdOf, profileLease } from "../../shared/session";
import type { Lease } from "../../shared/subject";
import { prefsGet, prefsSet } from "../../shared/shell";
import { prefsKeys } from "../../shared/prefs";
import { keyId, localKeys } from "../../shared/storageKeys";
import {
  playlistsProjectLiveOrg,
  playlistsPullLiveOrg,
  playlistsPushLiveOrg,
  type LiveOrgSnapshot,
} from "./live";

export interface LiveView {
  v: 1;
  favoriteCategories: string[];
  hiddenCategories: string[];
  favoriteChannelIds: string[];
  hiddenChannelIds: string[];
}

/** The account form of the organisation, as the project command answers it. */
export interface AccountForm {
  categories: unknown[];
  channels: unknown;
  hideCategories: unknown;
  hideChannels: unknown;
}

/** The stored copy of the account record of one playlist. */
export interface AccountCopy extends AccountForm {
  v: 1;
  playlistUrl: string;
  /** A push is owed. */
  pending: boolean;
  view: LiveView;
  /** Entries of the view the last projection left out: the playlist no longer holds them. */
  leftOut?: LiveView;
}

export const NOTE_FORMAT_UNKNOWN =
  "Favorites stay on this device. The account list uses a different format, so it was left unchanged.";
export const NOTE_NOT_UPDATED = "Favorites are saved on this device. The account list could not be updated.";

/** The note naming what the account form lacks because the playlist no longer holds it, or "". */
export function leftOutNote(leftOut: LiveView | undefined): string {
  if (!leftOut || isEmptyView(leftOut)) return "";
  const parts = [...new Set([...leftOut.favoriteCategories, ...leftOut.hiddenCategories])];
  const channels = new Set([...leftOut.favoriteChannelIds, ...leftOut.hiddenChannelIds]).size;
  if (channels > 0) parts.push(channels === 1 ? "1 channel" : `${channels} channels`);
  return `Favorites are saved on this device. No longer in the playlist, so not in the account list: ${parts.join(", ")}.`;
}

/** The wait after the last change before the push goes out, in milliseconds. */
export const PUSH_DELAY_MS = 750;

const VIEW_LISTS = ["favoriteCategories", "hiddenCategories", "favoriteChannelIds", "hiddenChannelIds"] as const;

export function emptyView(): LiveView {
  return { v: 1, favoriteCategories: [], hiddenCategories: [], favoriteChannelIds: [], hiddenChannelIds: [] };
}

/** Trimmed, non-empty texts without repeats, in order. */
function cleanList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const entry of value) {
    if (typeof entry !== "string") continue;
    const text = entry.trim();
    if (text && !out.includes(text)) out.push(text);
  }
  return out;
}

/** Any value as a view: its four lists cleaned, laid over the empty view. */
export function toView(value: unknown): LiveView {
  const view = emptyView();
  if (typeof value !== "object" || value === null || Array.isArray(value)) return view;
  const record = value as Record<string, unknown>;
  for (const list of VIEW_LISTS) view[list] = cleanList(record[list]);
  return view;
}

export function isEmptyView(view: LiveView): boolean {
  return VIEW_LISTS.every((list) => view[list].length === 0);
}

/**
 * The origin of a playlist URL, "scheme://host[:port]": the URL trimmed, trailing "/"
 * removed, the scheme before "://" (default "http"), the host lower-cased, and the port
 * kept unless it is the scheme's default. The host ends at the first "/", "?" or "#", so
 * no path or query (where Xtream lists carry their login) reaches a key.
 */
export function playlistOrigin(url: string): string {
  let text = url.trim();
  while (text.endsWith("/")) text = text.slice(0, -1);
  let scheme = "http";
  let rest = text;
  const at = text.indexOf("://");
  if (at > 0) {
    scheme = text.slice(0, at);
    rest = text.slice(at + 3);
  }
  const end = rest.search(/[/?#]/);
  const authority = end < 0 ? rest : rest.slice(0, end);
  let host = authority;
  let port = "";
  const colon = authority.lastIndexOf(":");
  if (colon >= 0 && colon + 1 < authority.length && /^[0-9]+$/.test(authority.slice(colon + 1))) {
    port = authority.slice(colon + 1);
    host = authority.slice(0, colon);
  }
  if ((scheme === "http" && port === "80") || (scheme === "https" && port === "443")) port = "";
  return `${scheme}://${host.toLowerCase()}${port ? `:${port}` : ""}`;
}

/** The key of the account record copy of a playlist. */
export function accountCopyKey(profileId: string, playlistUrl: string): string {
  return prefsKeys.profilePlaylistLive(profileId, playlistOrigin(playlistUrl));
}

/**
 * The key the page once used for the copy: the whole playlist URL. Such a key carries the
 * URL's path and query into the file name, where the login of an Xtream list and
 * characters that file systems refuse end up; it is read only to move its record.
 */
export function olderAccountCopyKey(profileId: string, playlistUrl: string): string {
  return `settings.profile.${keyId(profileId)}.playlistLive.${keyId(playlistUrl)}.v1`;
}

/** A stored copy, or null when it has no list of categories or no view. */
export function toAccountCopy(value: unknown): AccountCopy | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (!Array.isArray(record.categories)) return null;
  if (typeof record.view !== "object" || record.view === null || Array.isArray(record.view)) return null;
  const copy: AccountCopy = {
    v: 1,
    playlistUrl: typeof record.playlistUrl === "string" ? record.playlistUrl : "",
    pending: record.pending === true,
    categories: record.categories,
    channels: record.channels ?? [],
    hideCategories: record.hideCategories ?? [],
    hideChannels: record.hideChannels ?? [],
    view: toView(record.view),
  };
  const leftOut = leftOutOf(record);
  if (leftOut) copy.leftOut = leftOut;
  return copy;
}

/** The "leftOut" lists of a projection's answer or a stored copy, or undefined when empty. */
function leftOutOf(value: { leftOut?: unknown }): LiveView | undefined {
  const leftOut = toView(value.leftOut);
  return isEmptyView(leftOut) ? undefined : leftOut;
}

/** The copy's account form and left-out entries taken from a projection's answer. */
function projectedForm(copy: AccountCopy, projected: LiveOrgSnapshot): AccountCopy {
  const { leftOut: _, ...rest } = copy;
  const leftOut = leftOutOf(projected);
  return { ...rest, ...accountFormOf(projected), ...(leftOut ? { leftOut } : {}) };
}

/** The account's view with the entries this device keeps although the playlist lost them. */
function withKept(view: LiveView, leftOut: LiveView | undefined): LiveView {
  if (!leftOut) return view;
  const out = { ...view };
  for (const list of VIEW_LISTS) out[list] = [...view[list], ...leftOut[list].filter((e) => !view[list].includes(e))];
  return out;
}

function accountFormOf(snapshot: LiveOrgSnapshot): AccountForm {
  return {
    categories: Array.isArray(snapshot.categories) ? snapshot.categories : [],
    channels: snapshot.channels ?? [],
    hideCategories: snapshot.hideCategories ?? [],
    hideChannels: snapshot.hideChannels ?? [],
  };
}

function projectBody(view: LiveView) {
  return {
    favoriteCategories: [...view.favoriteCategories],
    favoriteChannelIds: [...view.favoriteChannelIds],
    hiddenCategories: [...view.hiddenCategories],
    hiddenChannelIds: [...view.hiddenChannelIds],
  };
}

/** localStorage access that never throws (storage may be missing or refused). */
const local = {
  get(key: string): string | null {
    try {
      return globalThis.localStorage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  set(key: string, value: string): void {
    try {
      globalThis.localStorage?.setItem(key, value);
    } catch {
      // storage errors are ignored
    }
  },
  remove(key: string): void {
    try {
      globalThis.localStorage?.removeItem(key);
    } catch {
      // storage errors are ignored
    }
  },
};

function legacyNames(): string[] {
  const text = local.get(localKeys.liveFavoriteCategories);
  if (!text) return [];
  try {
    return cleanList(JSON.parse(text));
  } catch {
    return [];
  }
}

/** A preference read that counts a failure as nothing stored. */
async function readPref(key: string): Promise<unknown> {
  try {
    return await prefsGet<unknown>(key);
  } catch {
    return null;
  }
}

async function writePref(key: string, value: unknown): Promise<void> {
  try {
    await prefsSet(key, value);
  } catch (e) {
    console.warn("[Brivanta]", "live organisation not stored", errorText(e));
  }
}

export interface LiveOrgStore {
  readView(): Promise<LiveView>;
  pull(): Promise<LiveView>;
  change(view: LiveView): Promise<LiveView>;
  subscribeNote(callback: (note: string) => void): () => void;
  currentNote(): string;
  syncEnabled(): boolean;
  /** The account-form categories of the copy in use for the current profile, or null. */
  accountCategories(): unknown[] | null;
}

export interface LiveOrgStoreOptions {
  /** The current profile id, or null; defaults to the page session's. */
  profileId?: () => string | null;
  /** A lease on the profile in use; defaults to the page session's. */
  profileLease?: () => Lease;
  /** Follows changes of the profile in use; defaults to the page session's. */
  onProfileChange?: (fn: () => void) => () => void;
}

/** Set on the device key while it holds a change no account record or stored copy has. */
const UNSYNCED_MARK = "unsynced";

export function createLiveOrgStore(options: LiveOrgStoreOptions = {}): LiveOrgStore {
  const profileOf = options.profileId ?? (() => profileIdOf(currentSession()));
  const leaseOfProfile = options.profileLease ?? profileLease;

  /** The copy in use, with the profile it belongs to. */
  let current: { profileId: string; copy: AccountCopy } | null = null;
  /** Whether the current record's view holds a change its account form was not projected from. */
  let viewUnprojected = false;
  let enabled = false;
  let note = "";
  const subscribers = new Set<(note: string) => void>();
  /** The pull under way, for the profile its lease holds. */
  let running: { lease: Lease; answer: Promise<LiveView> } | null = null;
  /** Pulls, changes and pushes, one after another. */
  let queue: Promise<unknown> = Promise.resolve();
  let pushTimer: ReturnType<typeof setTimeout> | null = null;
  /**
   * Counts the changes asked for. The latest change's view, for the profile it was made for:
   * every read answers it until a pull brings the account's lists after it (or the profile
   * changes), whatever the current record or a stored copy still holds.
   */
  let changesAsked = 0;
  let latestChange: { profileId: string | null; view: LiveView } | null = null;

  function enqueue<T>(work: () => Promise<T>): Promise<T> {
    const result = queue.then(work);
    queue = result.catch(() => undefined);
    return result;
  }

  function cancelPush(): void {
    if (pushTimer !== null) clearTimeout(pushTimer);
    pushTimer = null;
  }

  // Another profile in use: nothing of the one before is shown, joined or pushed. A push it
  // still owed stays in its stored copy and goes out after its next pull.
  (options.onProfileChange ?? onProfileChange)(() => {
    cancelPush();
    current = null;
    viewUnprojected = false;
    enabled = false;
    running = null;
    latestChange = null;
    setNote("");
  });

  function setNote(next: string): void {
    if (next === note) return;
    note = next;
    for (const cb of [...subscribers]) cb(note);
  }

  function dropRecordOfOtherPlaylist(profileId: string, playlistUrl: string): void {
    const copy = currentFor(profileId);
    if (copy && playlistOrigin(copy.playlistUrl) !== playlistOrigin(playlistUrl)) current = null;
  }

  function currentFor(profileId: string | null): AccountCopy | null {
    return current && profileId && current.profileId === profileId ? current.copy : null;
  }

  async function readLocalView(profileId: string | null): Promise<LiveView> {
    if (!profileId) return emptyView();
    const key = prefsKeys.profile(profileId, "live");
    let view = toView(await readPref(key));
    if (local.get(localKeys.liveFavoriteCategoriesMigrated) !== "1") {
      const names = legacyNames();
      local.set(localKeys.liveFavoriteCategoriesMigrated, "1");
      local.remove(localKeys.liveFavoriteCategories);
      if (names.length > 0 && view.favoriteCategories.length === 0) {
        view = { ...view, favoriteCategories: names };
        await writePref(key, view);
      }
    }
    return view;
  }

  /** The latest change's view when it was made for `profileId`. */
  function changedView(profileId: string | null): LiveView | null {
    return latestChange && profileId && latestChange.profileId === profileId ? latestChange.view : null;
  }

  /** The view the device holds: the latest change's, else the one `held` stands for. */
  function deviceView(profileId: string | null, held: LiveView): LiveView {
    return changedView(profileId) ?? held;
  }

  // A change stands on the device key alone until its turn stores it in the playlist's copy,
  // and for good when no account record is in use (the pull failed, or named no playlist).
  // Meanwhile the key carries UNSYNCED_MARK, so a later pull (on this page, or on the next
  // one when this page closed first) takes the device's newer lists into the copy, owed to
  // the account, instead of answering the copy's or the account's older ones; the mark then
  // comes off.
  function keepUnsynced(profileId: string, view: LiveView): Promise<void> {
    return writePref(prefsKeys.profile(profileId, "live"), { ...view, [UNSYNCED_MARK]: true });
  }

  /**
   * The device key without the mark, once the copy holds the view of change `number`. Only
   * while no change was asked for since: a later change's marked write stays until its turn.
   */
  async function markSynced(profileId: string, view: LiveView, number: number): Promise<void> {
    if (changesAsked === number) await writePref(prefsKeys.profile(profileId, "live"), view);
  }

  /** The device's lists when they hold a change the stored copy lacks, else null. */
  async function unsyncedView(profileId: string): Promise<LiveView | null> {
    const raw = await readPref(prefsKeys.profile(profileId, "live"));
    return raw && typeof raw === "object" && (raw as Record<string, unknown>)[UNSYNCED_MARK] === true ? toView(raw) : null;
  }

  /** The copy with the device's newer lists, owed, when there are any; the mark then comes off. */
  async function withUnsynced(profileId: string, copy: AccountCopy): Promise<AccountCopy> {
    const asked = changesAsked;
    const newer = await unsyncedView(profileId);
    if (!newer) return copy;
    const taken = { ...copy, view: newer, pending: true };
    await storeCopy(profileId, taken);
    await clearUnsynced(profileId, newer, asked);
    return taken;
  }

  /** The device key set to `view`, unmarked, unless a change was asked for since `askedAtRead`. */
  async function clearUnsynced(profileId: string, view: LiveView, askedAtRead: number): Promise<void> {
    if (changesAsked === askedAtRead) await writePref(prefsKeys.profile(profileId, "live"), view);
  }

  async function fallbackView(profileId: string | null): Promise<LiveView> {
    return changedView(profileId) ?? currentFor(profileId)?.view ?? (await readLocalView(profileId));
  }

  async function readCopy(profileId: string, playlistUrl: string): Promise<AccountCopy | null> {
    const key = accountCopyKey(profileId, playlistUrl);
    const copy = toAccountCopy(await readPref(key));
    if (copy) return copy;
    const older = olderAccountCopyKey(profileId, playlistUrl);
    if (older === key) return null;
    const moved = toAccountCopy(await readPref(older));
    if (moved) await writePref(key, moved);
    return moved;
  }

  async function storeCopy(profileId: string, copy: AccountCopy): Promise<void> {
    await writePref(accountCopyKey(profileId, copy.playlistUrl), copy);
  }

  function makeCurrent(profileId: string, copy: AccountCopy): void {
    current = { profileId, copy };
    enabled = true;
    viewUnprojected = false;
  }

  function schedulePush(lease: Lease): void {
    cancelPush();
    pushTimer = setTimeout(() => {
      pushTimer = null;
      void enqueue(() => push(lease));
    }, PUSH_DELAY_MS);
  }

  async function push(lease: Lease): Promise<void> {
    const profileId = profileOf();
    const copy = currentFor(profileId);
    if (!lease.live || !profileId || !copy || !enabled) return;
    try {
      await playlistsPushLiveOrg({
        playlistUrl: copy.playlistUrl,
        categories: copy.categories,
        channels: copy.channels,
        hideCategories: copy.hideCategories,
        hideChannels: copy.hideChannels,
      });
    } catch (e) {
      console.warn("[Brivanta]", "live organisation push failed", errorText(e));
      if (lease.live) setNote(NOTE_NOT_UPDATED);
      return;
    }
    if (!lease.live) return;
    // The record's view holds a change kept only on the device (its projection failed): the
    // form just sent lacks it, so the copy stays owed and the note stays.
    if (current?.copy !== copy || viewUnprojected) return;
    const settled = { ...copy, pending: false };
    current = { profileId, copy: settled };
    await storeCopy(profileId, settled);
    setNote(leftOutNote(settled.leftOut));
  }

  /**
   * The pull for the profile `lease` holds. Once the lease has lapsed it changes nothing more
   * (the record, the flag, the note, the keys) and answers a view nobody is given.
   */
  async function runPull(lease: Lease, asked: number): Promise<LiveView> {
    const profileId = profileOf();
    if (!lease.live) return emptyView();
    if (!profileId) {
      enabled = false;
      return readLocalView(null);
    }
    let snapshot: LiveOrgSnapshot;
    try {
      snapshot = await playlistsPullLiveOrg();
    } catch (e) {
      console.warn("[Brivanta]", "live organisation pull failed", errorText(e));
      if (!lease.live) return emptyView();
      enabled = false;
      return fallbackView(profileId);
    }
    if (!lease.live) return emptyView();
    if (snapshot.state === "unknown") {
      enabled = false;
      setNote(NOTE_FORMAT_UNKNOWN);
      return fallbackView(profileId);
    }
    const playlistUrl = typeof snapshot.playlistUrl === "string" ? snapshot.playlistUrl : "";
    if (snapshot.state === "unavailable" || !playlistUrl.trim()) {
      enabled = false;
      setNote("");
      const held = playlistUrl.trim() ? await readCopy(profileId, playlistUrl) : null;
      if (!lease.live) return emptyView();
      // A record of a playlist that is no longer the Primary is not the one in use: a change
      // made now stays on the device, owed to the playlist named, not to the one before.
      if (!held && playlistUrl.trim()) dropRecordOfOtherPlaylist(profileId, playlistUrl);
      if (!held) return fallbackView(profileId);
      const copy = await withUnsynced(profileId, held);
      if (!lease.live) return emptyView();
      // The copy is held (sync stays off), so a change made now is kept in it and the next
      // pull answered from it answers that change, not the lists it held before.
      current = { profileId, copy };
      return deviceView(profileId, copy.view);
    }
    // The account is reached. A change it never got (kept in the copy, or on the device alone
    // while no record was in use) is owed: the pull answers it and pushes it.
    const found = await readCopy(profileId, playlistUrl);
    if (!lease.live) return emptyView();
    let stored = found ? await withUnsynced(profileId, found) : null;
    if (!lease.live) return emptyView();
    if (!stored) {
      const askedAtRead = changesAsked;
      const newer = await unsyncedView(profileId);
      if (!lease.live) return emptyView();
      if (newer) {
        stored = { v: 1, playlistUrl, pending: true, ...accountFormOf(snapshot), view: newer };
        await storeCopy(profileId, stored);
        await clearUnsynced(profileId, newer, askedAtRead);
        if (!lease.live) return emptyView();
      }
    }
    if (stored?.pending) {
      // The copy's view may be newer than its account form (a change kept on the device when
      // its projection or the pull failed), so the push carries the view projected now; when
      // that fails too, the form owed before still goes out and the copy stays owed.
      let owed = stored;
      let projected = true;
      try {
        const answer = await playlistsProjectLiveOrg(projectBody(stored.view));
        if (!lease.live) return emptyView();
        owed = projectedForm(stored, answer);
        await storeCopy(profileId, owed);
      } catch (e) {
        console.warn("[Brivanta]", "live organisation projection failed", errorText(e));
        projected = false;
      }
      if (!lease.live) return emptyView();
      makeCurrent(profileId, owed);
      viewUnprojected = !projected;
      setNote(projected ? leftOutNote(owed.leftOut) : NOTE_NOT_UPDATED);
      schedulePush(lease);
      return deviceView(profileId, stored.view);
    }
    if (snapshot.state === "absent") {
      if (stored) {
        await clearUnsynced(profileId, stored.view, asked);
        if (!lease.live) return emptyView();
        makeCurrent(profileId, stored);
        setNote(leftOutNote(stored.leftOut));
        return deviceView(profileId, stored.view);
      }
      const localView = await readLocalView(profileId);
      if (!lease.live) return emptyView();
      if (isEmptyView(localView)) {
        // Nothing to mirror yet. The playlist is held as the current record (not stored),
        // so the first change goes to the account instead of waiting for another pull.
        const empty: AccountForm = { categories: [], channels: [], hideCategories: [], hideChannels: [] };
        makeCurrent(profileId, { v: 1, playlistUrl, pending: false, ...empty, view: localView });
        setNote("");
        return localView;
      }
      try {
        const projected = await playlistsProjectLiveOrg(projectBody(localView));
        if (!lease.live) return emptyView();
        const copy = projectedForm({ v: 1, playlistUrl, pending: false, ...accountFormOf(projected), view: localView }, projected);
        await storeCopy(profileId, copy);
        if (!lease.live) return emptyView();
        makeCurrent(profileId, copy);
        setNote(leftOutNote(copy.leftOut));
      } catch (e) {
        console.warn("[Brivanta]", "live organisation projection failed", errorText(e));
        if (!lease.live) return emptyView();
        enabled = false;
        setNote(NOTE_NOT_UPDATED);
        // No copy of this playlist is in use, so a change made now stays on the device, owed
        // to this playlist, and never lands in another playlist's record.
        if (currentFor(profileId)) current = null;
      }
      return localView;
    }
    // "known" or "empty": the account's lists become the view, with the entries this device
    // keeps although the playlist no longer holds them.
    const leftOut = stored?.leftOut;
    const view = withKept(toView(snapshot), leftOut);
    const copy: AccountCopy = { v: 1, playlistUrl, pending: false, ...accountFormOf(snapshot), view, ...(leftOut ? { leftOut } : {}) };
    await storeCopy(profileId, copy);
    if (!lease.live) return emptyView();
    // The device key follows, so a later page that cannot reach the account starts from these
    // lists and not from older ones another device has since replaced.
    await clearUnsynced(profileId, view, asked);
    if (!lease.live) return emptyView();
    makeCurrent(profileId, copy);
    setNote(leftOutNote(leftOut));
    // The account's lists replace a change made before this pull was asked for; a change
    // asked for since is newer and stays (the pull then answers it).
    if (changesAsked === asked) latestChange = null;
    return view;
  }

  /**
   * Single-flight for the profile in use: a pull asked for while one for the same profile is
   * under way joins it. The pull goes out after the changes and the push ahead of it; should a
   * change be asked for while it runs, it answers that change's lists, not the account's older
   * ones. Once another profile is in use, its answer never comes.
   */
  function pull(): Promise<LiveView> {
    const lease = leaseOfProfile();
    if (running && running.lease === lease && lease.live) return running.answer;
    const asked = changesAsked;
    const work = enqueue(() => runPull(lease, asked));
    const answer = lease.guard(
      work.then((view) => (changesAsked !== asked ? changedView(profileOf()) ?? view : view)),
    );
    const entry = { lease, answer };
    running = entry;
    const done = () => {
      if (running === entry) running = null;
    };
    work.then(done, done);
    return answer;
  }

  /**
   * The account side of a change for `profileId`, made while `lease` held it and `askedUnder`
   * was the record in use: it reaches that profile's account record only while the profile is
   * still in use.
   */
  async function runChange(
    view: LiveView,
    profileId: string | null,
    lease: Lease,
    askedUnder: AccountCopy | null,
    number: number,
  ): Promise<LiveView> {
    // Without a record the change stays on the device key, marked when it was made.
    if (!lease.live) {
      if (profileId && askedUnder) await keepInStoredCopy(profileId, askedUnder, view, number);
      return view;
    }
    const copy = currentFor(profileId);
    if (!profileId || !copy) return view;
    if (!enabled) {
      await keepOnDevice(profileId, copy, view, number);
      return view;
    }
    try {
      const projected = await playlistsProjectLiveOrg(projectBody(view));
      if (!lease.live) return view;
      const owed = projectedForm({ ...copy, pending: true, view }, projected);
      await storeCopy(profileId, owed);
      await markSynced(profileId, view, number);
      if (!lease.live) return view;
      current = { profileId, copy: owed };
      viewUnprojected = false;
      if (note !== NOTE_NOT_UPDATED) setNote(leftOutNote(owed.leftOut));
      schedulePush(lease);
    } catch (e) {
      console.warn("[Brivanta]", "live organisation projection failed", errorText(e));
      if (!lease.live) return view;
      setNote(NOTE_NOT_UPDATED);
      viewUnprojected = true;
      await keepOnDevice(profileId, copy, view, number);
    }
    return view;
  }

  /**
   * A change whose account side did not go out: the current record and its stored copy take
   * the change's view and owe the account a push (their account form stays as it was), so a
   * later pull answers this change, on this page or after a restart, and the first one that
   * reaches the account projects it and pushes it.
   */
  async function keepOnDevice(profileId: string, copy: AccountCopy, view: LiveView, number: number): Promise<void> {
    const kept: AccountCopy = { ...copy, view, pending: true };
    current = { profileId, copy: kept };
    await storeCopy(profileId, kept);
    await markSynced(profileId, view, number);
  }

  /**
   * A change whose profile was left before its turn: that profile's record is no longer the
   * current one, but its stored copy takes the change's view, so the profile's next pull answers
   * this change rather than the copy's older lists. The copy owes a push, which the first of
   * that profile's pulls to reach the account projects from the view and sends.
   */
  async function keepInStoredCopy(profileId: string, askedUnder: AccountCopy, view: LiveView, number: number): Promise<void> {
    const stored = (await readCopy(profileId, askedUnder.playlistUrl)) ?? askedUnder;
    await storeCopy(profileId, { ...stored, view, pending: true });
    await markSynced(profileId, view, number);
  }

  /**
   * A change stands on the device at once, for the profile in use when it was made, whatever
   * account work (a pull, a push) runs ahead of it; its account side follows in turn.
   */
  function change(next: LiveView): Promise<LiveView> {
    const profileId = profileOf();
    const lease = leaseOfProfile();
    const view = toView(next);
    const number = ++changesAsked;
    latestChange = { profileId, view };
    const record = currentFor(profileId);
    const written = profileId ? keepUnsynced(profileId, view) : Promise.resolve();
    return enqueue(async () => {
      await written;
      return runChange(view, profileId, lease, record, number);
    });
  }

  function readView(): Promise<LiveView> {
    return fallbackView(profileOf());
  }

  return {
    readView,
    pull,
    change,
    subscribeNote(callback) {
      subscribers.add(callback);
      return () => {
        subscribers.delete(callback);
      };
    },
    currentNote: () => note,
    syncEnabled: () => enabled,
    accountCategories: () => currentFor(profileOf())?.categories ?? null,
  };
}

/** The page's one store. */
const pageStore = createLiveOrgStore();

export const readView = (): Promise<LiveView> => pageStore.readView();
export const pull = (): Promise<LiveView> => pageStore.pull();
export const change = (view: LiveView): Promise<LiveView> => pageStore.change(view);
export const subscribeNote = (callback: (note: string) => void): (() => void) => pageStore.subscribeNote(callback);
export const currentNote = (): string => pageStore.currentNote();
export const syncEnabled = (): boolean => pageStore.syncEnabled();
export const accountCategories = (): unknown[] | null => pageStore.accountCategories();
