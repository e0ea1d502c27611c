// The track preferences the player controller applies: the device's audio and video record
// (decoding, downmix, amplification, frame-rate matching, the sound delay per audio route),
// the profile's subtitle record (preferred and secondary languages, always off, style, audio
// languages) and the per-title subtitle choices; picks the audio and subtitle tracks of each
// new stream from them and writes the user's choices back.

import { errorText } from "../../shared/bridge";
import { cacheRead, prefsGet } from "../../shared/shell";
import {
  DEVICE_DEFAULTS,
  mergeRecord,
  PROFILE_DEVICE_DEFAULTS,
  prefsKeys,
  readDeviceRecord,
  readProfileDeviceRecord,
  writeDeviceRecord,
  writeProfileDeviceRecord,
  type DeviceAvRecord,
  type SubtitleRecord,
} from "../../shared/prefs";
import { currentSession, onProfileChange, profileIdOf, profileLease } from "../../shared/session";
import { cacheKeys } from "../../shared/storageKeys";
import { isAudio, isSubtitle, withSelected, type ControllerState, type Track } from "./controllerState";
import type { playerApi } from "./player";

const SERIES_CHOICES_KEPT = 80;
const AUDIO_DELAYS_KEPT = 20;

/** Two language texts match when, lower-cased, they are equal or one starts with the other. */
export function languageMatches(a: string | null | undefined, b: string | null | undefined): boolean {
  const x = (a ?? "").trim().toLowerCase();
  const y = (b ?? "").trim().toLowerCase();
  if (!x || !y) return false;
  return x === y || x.startsWith(y) || y.startsWith(x);
}

/** The per-title key of subtitle choices, or null without ids. */
export function titleKeyOf(imdb: string | null | undefined, tmdb: string | null | undefined, mediaType: string | null | undefined): string | null {
  let key: string | null = null;
  if (imdb) key = `imdb:${imdb}`;
  else if (tmdb) key = `tmdb:${mediaType === "series" || mediaType === "tv" ? "tv" : "movie"}:${tmdb}`;
  return key ? key.slice(0, 80) : null;
}

export function normalisedStyle(style: Record<string, unknown>): Record<string, unknown> {
  const pct = typeof style.sizePercent === "number" ? style.sizePercent : 100;
  const sizePercent = Math.min(200, Math.max(50, Math.round(pct / 5) * 5));
  const size = Math.min(96, Math.max(12, Math.round((55 * sizePercent) / 100)));
  const background =
    style.backgroundOn === true ? (typeof style.background === "string" ? style.background : "#00000080") : "#00000000";
  return { ...style, sizePercent, size, background };
}

interface SubtitleSettings {
  preferredLang: string | null;
  secondaryLang: string | null;
  alwaysOff: boolean;
  style: Record<string, unknown>;
  preferredAudioLang: string | null;
  secondaryAudioLang: string | null;
  seriesChoices: { key: string; lang: string | null; off: boolean }[];
}

/** What the preferences need of the controller they serve. */
export interface TrackHost {
  api: typeof playerApi;
  fullscreen: () => Promise<boolean>;
  systemLanguage: () => string;
  state: () => ControllerState;
  set: (patch: Partial<ControllerState>) => void;
}

/** One entry of an add-on subtitle list. */
export interface AddOnSubtitle {
  url: string;
  lang: string | null;
  title?: string | null;
  label?: string | null;
}

/** An add-on subtitle to add, or an embedded track to select instead. */
export type AddOnChoice = { add: { url: string; title: string | null; lang: string | null } } | { track: number } | null;

/** The subtitle settings of a profile whose record holds nothing (or cannot be read). */
function defaultSubtitleSettings(): SubtitleSettings {
  return { preferredLang: null, secondaryLang: null, alwaysOff: false, style: {}, preferredAudioLang: null, secondaryAudioLang: null, seriesChoices: [] };
}

export class TrackPreferences {
  private subs: SubtitleSettings = defaultSubtitleSettings();
  // The profile the subtitle record above was read for: every write of it goes there, also
  // when another profile came into use since and its record is still being read.
  private subsProfile: string | null = null;
  // That profile's whole record as last read or written (the defaults when it could not be
  // read): what a pick is written over when the record cannot be read at the time.
  private subsRecord: SubtitleRecord = mergeRecord(PROFILE_DEVICE_DEFAULTS.subtitle, null);
  private followingProfile = false;
  private audioDelays: { route: string; seconds: number }[] = [];
  // The device's audio and video record as last read or written (the defaults until one was
  // read): what a remembered delay is written over when the record cannot be read at the time.
  private avRecord: DeviceAvRecord = mergeRecord(DEVICE_DEFAULTS.av, null);
  private titleKey: string | null = null;
  private subtitleLang: string | null = null;
  private subtitlesOff = false;
  private titleHasChoice = false;
  private lastChosenSubtitle: number | null = null;
  private audioAppliedFor: string | null = null;
  private subtitleAppliedFor: string | null = null;
  private holdingForAddOn = false;

  constructor(private readonly host: TrackHost) {}

  /** A new link starts loading: its tracks get the preferences again. */
  newStream(): void {
    this.audioAppliedFor = null;
    this.subtitleAppliedFor = null;
    // A wait for an add-on subtitle is the stream's own: its tracks decide it again.
    this.holdingForAddOn = false;
  }

  /** The engine answered a track list for the current link. */
  tracksArrived(tracks: Track[]): void {
    void this.applyPreferredAudio();
    void this.applyPreferredSubtitle();
    const selected = tracks.find((t) => isSubtitle(t) && t.selected);
    if (selected) this.lastChosenSubtitle = selected.id;
  }

  /** The user chose an audio track: its language becomes the preferred one. */
  async audioChosen(lang: string | null | undefined): Promise<void> {
    if (!lang) return;
    this.subs.preferredAudioLang = lang;
    await this.writeSubtitleRecord({ preferredAudioLang: lang, audioLangMigrated: true });
  }

  /** The user chose a subtitle track (null: off). */
  async subtitleChosen(id: number | null, lang: string | null | undefined): Promise<void> {
    // The user's own pick ends a wait for add-on subtitles: a list that comes later never
    // replaces it with the secondary language.
    this.holdingForAddOn = false;
    if (id === null) {
      this.subtitlesOff = true;
    } else {
      this.lastChosenSubtitle = id;
      this.subtitlesOff = false;
      if (lang) this.subtitleLang = lang;
    }
    await this.saveSubtitleChoice();
  }

  /** The subtitle to show when subtitles are turned back on. */
  subtitleToShow(): Track | null {
    const subs = this.host.state().tracks.filter(isSubtitle);
    const last = subs.find((t) => t.id === this.lastChosenSubtitle);
    return last ?? this.bestSubtitle(this.subtitleLang) ?? subs[0] ?? null;
  }

  /** An outside subtitle was added. */
  async externalAdded(lang: string | null | undefined): Promise<void> {
    if (lang) this.subtitleLang = lang;
    this.subtitlesOff = false;
    this.holdingForAddOn = false;
    await this.saveSubtitleChoice();
  }

  /**
   * What to do with the add-on subtitle list of the current title, once its stream has opened.
   * A subtitle to add keeps the hold until it is added (`externalAdded`); when the add fails,
   * `addOnFailed` gives the fallback.
   */
  addOnChoice(list: AddOnSubtitle[]): AddOnChoice {
    if (this.subtitlesOff) return null;
    const match = list.find((s) => s.url && languageMatches(s.lang, this.subtitleLang));
    if (match) return { add: { url: match.url, title: match.label ?? match.title ?? null, lang: match.lang } };
    return this.secondaryInstead();
  }

  /** The add-on subtitle could not be added: a stream held for it shows the secondary language. */
  addOnFailed(): AddOnChoice {
    return this.secondaryInstead();
  }

  private secondaryInstead(): AddOnChoice {
    if (!this.holdingForAddOn || !this.subs.secondaryLang) return null;
    this.holdingForAddOn = false;
    const best = this.bestSubtitle(this.subs.secondaryLang);
    return best && !best.selected ? { track: best.id } : null;
  }

  /** Remembers a sound delay for the current audio route. */
  async rememberDelay(value: number): Promise<void> {
    try {
      const route = await this.host.api.audioRoute();
      if (typeof route === "string" && route.trim()) {
        this.audioDelays = [...this.audioDelays.filter((d) => d.route !== route), { route, seconds: value }].slice(-AUDIO_DELAYS_KEPT);
        const base = this.avRecord;
        const av = await readDeviceRecord("av").catch(() => base);
        const next = { ...av, audioDelays: this.audioDelays };
        await writeDeviceRecord("av", next);
        this.avRecord = next;
      }
    } catch {
      // the route query may fail; the delay stays applied
    }
  }

  setTitleContext(imdb: string | null, tmdb: string | null, mediaType: string | null): void {
    this.titleKey = titleKeyOf(imdb, tmdb, mediaType);
    this.setTitleContextFromKey();
  }

  /** What plays next is no title's: the general settings apply and no title's choice is written. */
  endTitleContext(): void {
    this.titleKey = null;
    this.setTitleContextFromKey();
  }

  /** Reads the subtitle record again whenever another profile comes into use (once for good). */
  followProfile(): void {
    if (this.followingProfile) return;
    this.followingProfile = true;
    onProfileChange(() => void this.reloadSubtitleSettings());
  }

  async reloadDeviceSettings(): Promise<void> {
    try {
      const key = prefsKeys.device("av");
      const existing = await prefsGet(key).catch(() => null);
      let av = await readDeviceRecord("av");
      if (!existing) {
        const legacy = await cacheRead<string>(cacheKeys.legacyPreferredAudioLang).catch(() => null);
        if (typeof legacy === "string" && legacy) {
          av = { ...av, preferredAudioLang: legacy };
          await writeDeviceRecord("av", av).catch(() => undefined);
        }
      }
      this.avRecord = av;
      const delays = (av as Record<string, unknown>).audioDelays;
      this.audioDelays = Array.isArray(delays) ? (delays as { route: string; seconds: number }[]) : [];
      const matchFrameRate = av.matchFrameRate === true;
      await this.host.api.applyDeviceAv({
        hwdec: av.hwdec === "off" ? "off" : "auto",
        downmixStereo: av.downmixStereo === true,
        amplificationDb: av.amplificationDb,
        matchFrameRate,
      });
      if (await this.host.fullscreen().catch(() => false)) {
        await this.host.api.syncDisplay(matchFrameRate).catch((e) => console.warn("display sync failed", errorText(e)));
      }
    } catch (e) {
      console.warn("device settings not applied", errorText(e));
    }
  }

  private async writeSubtitleRecord(patch: Record<string, unknown>): Promise<void> {
    const profileId = this.subsProfile;
    try {
      // A record that cannot be read now (a damaged file) would drop every pick: the pick is
      // written over the record this profile plays with instead.
      const base = this.subsRecord;
      const record = await readProfileDeviceRecord(profileId, "subtitle").catch(() => base);
      const next = { ...record, ...patch };
      await writeProfileDeviceRecord(profileId, "subtitle", next);
      if (this.subsProfile === profileId) this.subsRecord = next;
    } catch {
      // a failed write keeps the current values
    }
  }

  async reloadSubtitleSettings(): Promise<void> {
    // A read for a profile no longer in use is dropped: the read for the new one follows.
    const profile = profileLease();
    const profileId = profileIdOf(currentSession());
    try {
      const record = (await readProfileDeviceRecord(profileId, "subtitle")) as Record<string, unknown>;
      if (!profile.live) return;
      if (record.audioLangMigrated !== true) {
        // A device record that cannot be read leaves the copy for a later read; the subtitle
        // record itself still applies.
        const av = await readDeviceRecord("av").catch(() => null);
        if (!profile.live) return;
        if (av) {
          if (!record.preferredAudioLang && av.preferredAudioLang) record.preferredAudioLang = av.preferredAudioLang;
          record.audioLangMigrated = true;
          await writeProfileDeviceRecord(profileId, "subtitle", record as never).catch(() => undefined);
          if (!profile.live) return;
        }
      }
      const str = (v: unknown) => (typeof v === "string" && v ? v : null);
      this.subsProfile = profileId;
      this.subsRecord = record as SubtitleRecord;
      this.subs = {
        preferredLang: str(record.preferredLang),
        secondaryLang: str(record.secondaryLang),
        alwaysOff: record.alwaysOff === true,
        style: (record.style as Record<string, unknown>) ?? {},
        preferredAudioLang: str(record.preferredAudioLang),
        secondaryAudioLang: str(record.secondaryAudioLang),
        seriesChoices: Array.isArray(record.seriesChoices) ? (record.seriesChoices as SubtitleSettings["seriesChoices"]) : [],
      };
    } catch {
      // An unreadable record: the profile plays with the defaults, and its picks still go to
      // its own record, never to the one of the profile before.
      if (!profile.live) return;
      this.subsProfile = profileId;
      this.subsRecord = mergeRecord(PROFILE_DEVICE_DEFAULTS.subtitle, null);
      this.subs = defaultSubtitleSettings();
    }
    this.setTitleContextFromKey();
    await this.host.api.applySubtitleStyle(normalisedStyle(this.subs.style)).catch(() => undefined);
  }

  private setTitleContextFromKey(): void {
    this.subtitleLang = this.subs.preferredLang;
    this.subtitlesOff = this.subs.alwaysOff;
    const choice = this.titleKey ? this.subs.seriesChoices.find((c) => c.key === this.titleKey) : undefined;
    this.titleHasChoice = Boolean(choice);
    if (choice) {
      this.subtitlesOff = choice.off;
      this.subtitleLang = choice.off ? null : choice.lang;
    }
  }

  private async saveSubtitleChoice(): Promise<void> {
    if (this.titleKey) {
      const choice = { key: this.titleKey, lang: this.subtitlesOff ? null : this.subtitleLang, off: this.subtitlesOff };
      this.subs.seriesChoices = [...this.subs.seriesChoices.filter((c) => c.key !== choice.key), choice].slice(-SERIES_CHOICES_KEPT);
      this.titleHasChoice = true;
      await this.writeSubtitleRecord({ seriesChoices: this.subs.seriesChoices });
    } else {
      this.subs.preferredLang = this.subtitleLang;
      this.subs.alwaysOff = this.subtitlesOff;
      await this.writeSubtitleRecord({
        preferredLang: this.subs.preferredLang,
        secondaryLang: this.subs.secondaryLang,
        alwaysOff: this.subs.alwaysOff,
        style: this.subs.style,
      });
    }
  }

  private bestSubtitle(lang: string | null): Track | null {
    if (!lang) return null;
    const l = lang.toLowerCase();
    const matches = this.host.state().tracks.filter(
      (t) => isSubtitle(t) && (languageMatches(t.lang, lang) || (t.title ? t.title.toLowerCase().includes(l) || l.includes(t.title.toLowerCase()) : false)),
    );
    return matches.find((t) => !t.forced) ?? matches[0] ?? null;
  }

  private audioLanguage(word: string | null): string | null {
    if (!word || word === "default") return null;
    if (word === "system") return this.host.systemLanguage().slice(0, 2);
    return word;
  }

  private async applySavedDelay(): Promise<void> {
    try {
      const route = await this.host.api.audioRoute();
      const saved = this.audioDelays.find((d) => d.route === route)?.seconds ?? 0;
      await this.host.api.setAudioDelay(saved);
      this.host.set({ audioDelay: saved });
    } catch {
      // route query failures are ignored
    }
  }

  private async applyPreferredAudio(): Promise<void> {
    const { url, tracks } = this.host.state();
    const audio = tracks.filter(isAudio);
    if (!url || audio.length === 0 || this.audioAppliedFor === url) return;
    this.audioAppliedFor = url;
    const preferred = this.subs.preferredAudioLang;
    if (preferred && preferred !== "original") {
      const find = (lang: string | null) =>
        lang
          ? audio.find((t) => languageMatches(t.lang, lang)) ??
            audio.find((t) => (t.title ?? "").toLowerCase().includes(lang.toLowerCase()))
          : undefined;
      const lang = this.audioLanguage(preferred);
      const selected = audio.find((t) => t.selected);
      if (lang && !(selected && languageMatches(selected.lang, lang))) {
        const secondary = this.subs.secondaryAudioLang !== "original" ? this.audioLanguage(this.subs.secondaryAudioLang) : null;
        const pick = find(lang) ?? find(secondary);
        if (pick && !pick.selected) {
          await this.host.api.setAudioTrack(pick.id).catch(() => undefined);
          this.host.set({ tracks: withSelected(this.host.state().tracks, isAudio, pick.id) });
        }
      }
    }
    await this.applySavedDelay();
  }

  private async applyPreferredSubtitle(): Promise<void> {
    const { url, tracks } = this.host.state();
    const subs = tracks.filter(isSubtitle);
    if (!url || subs.length === 0 || this.subtitleAppliedFor === url) return;
    this.subtitleAppliedFor = url;
    const selected = subs.find((t) => t.selected);
    if (this.subtitlesOff) {
      if (selected) await this.host.api.setSubtitleTrack(null).catch(() => undefined);
      return;
    }
    const wanted = this.subtitleLang;
    const secondary = this.titleHasChoice ? null : this.subs.secondaryLang;
    if (!wanted && !secondary) return;
    if (selected && wanted && languageMatches(selected.lang, wanted)) return;
    const match = this.bestSubtitle(wanted);
    if (!match && this.titleKey && !this.titleHasChoice) {
      this.holdingForAddOn = true;
      return;
    }
    const pick = match ?? this.bestSubtitle(secondary);
    if (pick && !pick.selected) await this.host.api.setSubtitleTrack(pick.id).catch(() => undefined);
  }
}
