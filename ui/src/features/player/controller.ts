// The page's one player controller: turns a playable descriptor into player_load calls,
// reads the engine's "brivanta://player" events, fails over between format candidates and
// queued sources until a first frame arrives, restarts or offers a refresh when a live stream
// drops, applies the audio, subtitle and device preferences, and keeps a state screens subscribe to.

import { errorText, isFullscreen, onPlayerEvent } from "../../shared/bridge";
import { cacheRead, cacheWrite, prefsGet } from "../../shared/shell";
import { prefsKeys, readDeviceRecord, readProfileDeviceRecord, writeDeviceRecord, writeProfileDeviceRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { cacheKeys } from "../../shared/storageKeys";
import { playableDescriptor, type DescriptorInput, type PlayableDescriptor, type PlayKind, type QueueEntry } from "../streams/sourceRules";
import { playerApi, type MpvTrack, type PlayerEventPayload } from "./player";
import { urlDigest } from "./urlHash";

export interface Track {
  id: number;
  type: string;
  title: string | null;
  lang: string | null;
  codec: string | null;
  selected: boolean;
  forced: boolean;
}

export interface FailoverAttempt {
  layer: "source" | "format";
  index: number;
  total: number;
}

export interface ControllerState {
  url: string | null;
  position: number;
  duration: number;
  paused: boolean;
  buffering: boolean;
  volume: number;
  audioDelay: number;
  muted: boolean;
  ended: boolean;
  error: string | null;
  errorCode: string | null;
  suggestOtherSource: boolean;
  isLive: boolean;
  kind: PlayKind | null;
  tracks: Track[];
  timeToFirstFrameMs: number | null;
  failoverAttempt: FailoverAttempt | null;
  liveRefresh: boolean;
}

export const INITIAL_STATE: ControllerState = {
  url: null,
  position: 0,
  duration: 0,
  paused: true,
  buffering: false,
  volume: 100,
  audioDelay: 0,
  muted: false,
  ended: false,
  error: null,
  errorCode: null,
  suggestOtherSource: false,
  isLive: false,
  kind: null,
  tracks: [],
  timeToFirstFrameMs: null,
  failoverAttempt: null,
  liveRefresh: false,
};

export const LIVE_STOPPED = "The channel stopped. Press Refresh to load the stream again.";

interface Slot {
  url: string;
  headers: Record<string, string>;
  rawCandidates: string[];
  memoryKey: string;
  kind: PlayKind;
  title: string | null;
}

interface Failover {
  gen: number;
  sources: Slot[];
  sourceIndex: number;
  formatCandidates: string[];
  formatIndex: number;
  isLive: boolean;
  startPositionSec: number | null;
  gotFrame: boolean;
  liveTries: number;
  liveWindowStart: number;
  edgeRestartArmed: boolean;
  sawFrame: boolean;
}

/** What the controller needs of the world; tests replace parts of it. */
export interface ControllerDeps {
  api: typeof playerApi;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  subscribe: (fn: (payload: PlayerEventPayload) => void) => Promise<unknown>;
  fullscreen: () => Promise<boolean>;
  systemLanguage: () => string;
}

const defaultDeps = (): ControllerDeps => ({
  api: playerApi,
  now: () => (globalThis.performance ? performance.now() : Date.now()),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  subscribe: (fn) => onPlayerEvent<PlayerEventPayload>(fn),
  fullscreen: () => isFullscreen(),
  systemLanguage: () => globalThis.navigator?.language ?? "en",
});

const LIVE_WINDOW_MS = 15000;
const EDGE_REARM_MS = 15000;
const SERIES_CHOICES_KEPT = 80;
const AUDIO_DELAYS_KEPT = 20;

/** The extension of a URL's last path segment (1 to 8 of a-z0-9), else "bare". */
export function urlExtension(url: string): string {
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url.split(/[?#]/)[0];
  }
  const segment = path.slice(path.lastIndexOf("/") + 1);
  const dot = segment.lastIndexOf(".");
  if (dot <= 0 || dot === segment.length - 1) return "bare";
  const ext = segment.slice(dot + 1).toLowerCase();
  return /^[a-z0-9]{1,8}$/.test(ext) ? ext : "bare";
}

/**
 * The key a source's working format is remembered under: its given key, else a digest of its URL.
 * A given key that is itself a URL (a remembered playlist link is keyed by its URL) is digested
 * too, so the memory never holds a panel's user name and password.
 */
export function formatMemoryKeyOf(given: string | null | undefined, url: string): string {
  const key = (given ?? "").trim();
  if (key.includes("://")) return urlDigest(key);
  return key || urlDigest(url);
}

/**
 * The stored format memory as this controller keys it: an entry an earlier build keyed by a
 * stream URL is re-keyed by its digest, so writing the map back drops the URL.
 */
export function readFormatMemory(stored: Record<string, unknown>): Record<string, string> {
  const memory: Record<string, string> = {};
  for (const [key, ext] of Object.entries(stored)) {
    if (typeof ext === "string") memory[formatMemoryKeyOf(key, key)] = ext;
  }
  return memory;
}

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

/** Reads one engine track, whose kind the engine writes under "type". */
export function trackOf(raw: MpvTrack | Record<string, unknown>): Track {
  const t = raw as Record<string, unknown>;
  const str = (v: unknown) => (typeof v === "string" && v ? v : null);
  return {
    id: Number(t.id),
    type: String(t.type ?? ""),
    title: str(t.title),
    lang: str(t.lang),
    codec: str(t.codec),
    selected: t.selected === true,
    forced: t.forced === true,
  };
}

const isAudio = (t: Track) => t.type === "audio";
const isSubtitle = (t: Track) => t.type === "subtitle" || t.type === "sub";

function candidateList(slot: Slot, memory: Record<string, string>): string[] {
  const seen = new Set<string>();
  const list: string[] = [];
  for (const raw of [slot.url, ...slot.rawCandidates]) {
    const c = (raw ?? "").trim();
    if (!c || seen.has(c.toLowerCase())) continue;
    seen.add(c.toLowerCase());
    list.push(c);
  }
  const remembered = memory[slot.memoryKey];
  if (!remembered) return list;
  return [...list.filter((c) => urlExtension(c) === remembered), ...list.filter((c) => urlExtension(c) !== remembered)];
}

/** The attempt shown for a place in the failover. */
export function attemptShown(sources: number, sourceIndex: number, formats: number, formatIndex: number): FailoverAttempt | null {
  if (sources > 1 && formatIndex === 0) return { layer: "source", index: sourceIndex + 1, total: sources };
  if (formats > 1) return { layer: "format", index: formatIndex + 1, total: formats };
  if (sources > 1) return { layer: "source", index: sourceIndex + 1, total: sources };
  return null;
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

export function normalisedStyle(style: Record<string, unknown>): Record<string, unknown> {
  const pct = typeof style.sizePercent === "number" ? style.sizePercent : 100;
  const sizePercent = Math.min(200, Math.max(50, Math.round(pct / 5) * 5));
  const size = Math.min(96, Math.max(12, Math.round((55 * sizePercent) / 100)));
  const background =
    style.backgroundOn === true ? (typeof style.background === "string" ? style.background : "#00000080") : "#00000000";
  return { ...style, sizePercent, size, background };
}

export class PlayerController {
  private state: ControllerState = { ...INITIAL_STATE };
  private readonly listeners = new Set<(s: ControllerState) => void>();
  private readonly deps: ControllerDeps;
  private gen = 0;
  // A pause asked for while a stream is still loading: the engine starts every load playing,
  // so the pause is sent again once the load has answered.
  private pauseAfterLoad = false;
  private failover: Failover | null = null;
  private firstFrameClock: number | null = null;
  private rearmTimer: unknown = null;
  private initialised: Promise<void> | null = null;
  private volumeBeforeMute = 100;
  private formatMemory: Record<string, string> = {};
  // Preferences
  private subs: SubtitleSettings = {
    preferredLang: null,
    secondaryLang: null,
    alwaysOff: false,
    style: {},
    preferredAudioLang: null,
    secondaryAudioLang: null,
    seriesChoices: [],
  };
  private audioDelays: { route: string; seconds: number }[] = [];
  private titleKey: string | null = null;
  private subtitleLang: string | null = null;
  private subtitlesOff = false;
  private titleHasChoice = false;
  private lastChosenSubtitle: number | null = null;
  private audioAppliedFor: string | null = null;
  private subtitleAppliedFor: string | null = null;
  private holdingForAddOn = false;

  constructor(deps: Partial<ControllerDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
  }

  init(): Promise<void> {
    if (!this.initialised) {
      this.initialised = (async () => {
        await this.reloadDeviceSettings();
        await this.reloadSubtitleSettings();
        const stored = await cacheRead<Record<string, string>>(cacheKeys.xtreamFormatMemory).catch(() => null);
        if (stored && typeof stored === "object") this.formatMemory = readFormatMemory(stored);
        await this.deps.subscribe((p) => this.onEvent(p));
      })();
    }
    return this.initialised;
  }

  subscribe(listener: (s: ControllerState) => void): () => void {
    this.listeners.add(listener);
    listener(this.state);
    return () => this.listeners.delete(listener);
  }

  getState(): ControllerState {
    return this.state;
  }

  private set(patch: Partial<ControllerState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of this.listeners) l(this.state);
  }

  // ---- loading and failover ------------------------------------------------------------------

  load(url: string, headers: Record<string, string> | null, options: Omit<DescriptorInput, "url" | "headers"> & { queue?: QueueEntry[] } = {}): Promise<void> {
    const { queue, ...rest } = options;
    return this.loadPlayable(playableDescriptor({ url, headers, ...rest }), queue ?? []);
  }

  async loadPlayable(descriptor: PlayableDescriptor, queue: QueueEntry[] = []): Promise<void> {
    this.pauseAfterLoad = false;
    await this.init();
    this.gen++;
    this.stopRearm();
    const withUrl = queue.filter((q) => q.url);
    let slots: Slot[];
    let start = 0;
    if (withUrl.length >= 2) {
      slots = withUrl.map((q) =>
        this.slotOf(
          playableDescriptor({ url: q.url, kind: q.kind, provider: q.provider, title: q.title, candidates: q.candidates, formatMemoryKey: q.fmtKey ?? q.id, headers: q.headers }),
        ),
      );
      start = Math.max(0, withUrl.findIndex((q) => q.url === descriptor.url));
    } else {
      slots = [this.slotOf(descriptor)];
    }
    const title = (descriptor.title ?? "").trim();
    if (title) for (const s of slots) s.title = title;
    this.failover = {
      gen: this.gen,
      sources: slots,
      sourceIndex: start,
      formatCandidates: [],
      formatIndex: 0,
      isLive: descriptor.isLive,
      startPositionSec: descriptor.startPositionSec ?? null,
      gotFrame: false,
      liveTries: descriptor.isLive ? 1 : 0,
      liveWindowStart: this.deps.now(),
      edgeRestartArmed: false,
      sawFrame: false,
    };
    this.set({
      error: null,
      errorCode: null,
      suggestOtherSource: false,
      liveRefresh: false,
      ended: false,
      buffering: true,
      position: 0,
      timeToFirstFrameMs: null,
      isLive: descriptor.isLive,
      kind: slots[start].kind,
      tracks: [],
      failoverAttempt: attemptShown(slots.length, start, 1, 0),
    });
    await this.enterSource(start);
  }

  private slotOf(d: PlayableDescriptor): Slot {
    return {
      url: d.url,
      headers: d.headers,
      rawCandidates: d.candidates,
      memoryKey: formatMemoryKeyOf(d.formatMemoryKey, d.url),
      kind: d.kind,
      title: d.title,
    };
  }

  /** The current source: what the player screen remembers as the last link. */
  playingSlot(): { url: string; headers: Record<string, string>; kind: PlayKind; candidates: string[]; title: string | null } | null {
    const f = this.failover;
    if (!f) return null;
    const slot = f.sources[f.sourceIndex];
    if (!slot) return null;
    const url = f.formatCandidates[f.formatIndex] ?? slot.url;
    return { url, headers: slot.headers, kind: slot.kind, candidates: slot.rawCandidates, title: slot.title };
  }

  private async enterSource(index: number): Promise<void> {
    const f = this.failover;
    if (!f) return;
    if (index < 0 || index >= f.sources.length) return this.fail("All sources failed");
    f.sourceIndex = index;
    const slot = f.sources[index];
    f.formatCandidates = candidateList(slot, this.formatMemory);
    f.formatIndex = 0;
    if (f.formatCandidates.length === 0) return this.advance(f.gen, "No playable URL", true);
    await this.loadCandidate(0);
  }

  private async loadCandidate(index: number): Promise<void> {
    const f = this.failover;
    if (!f) return;
    if (index >= f.formatCandidates.length) return this.advance(f.gen, "All format candidates failed", true);
    f.formatIndex = index;
    const slot = f.sources[f.sourceIndex];
    const url = f.formatCandidates[index];
    const gen = f.gen;
    this.audioAppliedFor = null;
    this.subtitleAppliedFor = null;
    this.set({
      url,
      error: null,
      buffering: true,
      paused: true,
      position: 0,
      tracks: [],
      timeToFirstFrameMs: null,
      kind: slot.kind,
      failoverAttempt: attemptShown(f.sources.length, f.sourceIndex, f.formatCandidates.length, index),
    });
    this.firstFrameClock = this.deps.now();
    try {
      await this.deps.api.load({
        url,
        headers: slot.headers,
        isLive: f.isLive,
        startPositionSec: f.startPositionSec,
        title: slot.title,
      });
      if (gen !== this.gen) return;
      await this.deps.api.setVolume(this.state.muted ? 0 : this.state.volume);
      if (this.pauseAfterLoad) {
        await this.deps.api.pause();
        this.set({ paused: true });
      }
    } catch (e) {
      await this.advance(gen, errorText(e));
    }
  }

  /** Moves on after a failure; `nextSourceOnly` skips the rest of the current source's formats. */
  private async advance(gen: number, reason: string, nextSourceOnly = false): Promise<void> {
    const f = this.failover;
    if (!f || gen !== this.gen || f.gen !== gen) return;
    if (f.isLive) return this.liveRule(reason);
    if (f.gotFrame) return this.fail(reason);
    if (!nextSourceOnly && f.formatIndex + 1 < f.formatCandidates.length) return this.loadCandidate(f.formatIndex + 1);
    if (f.sourceIndex + 1 < f.sources.length) return this.enterSource(f.sourceIndex + 1);
    return this.fail(f.sources.length > 1 ? "All sources failed" : reason || "Playback failed");
  }

  private fail(reason: string): void {
    if (this.failover && this.failover.gen !== this.gen) return;
    this.set({
      error: reason || "Playback failed",
      errorCode: "LOAD_FAILED",
      suggestOtherSource: true,
      buffering: false,
      paused: true,
      failoverAttempt: null,
    });
  }

  private onFirstFrame(): void {
    const f = this.failover;
    if (!f || f.gotFrame) return;
    f.gotFrame = true;
    const slot = f.sources[f.sourceIndex];
    const url = f.formatCandidates[f.formatIndex];
    if (slot && url) {
      const ext = urlExtension(url);
      if (this.formatMemory[slot.memoryKey] !== ext) {
        this.formatMemory = { ...this.formatMemory, [slot.memoryKey]: ext };
        cacheWrite(cacheKeys.xtreamFormatMemory, this.formatMemory).catch(() => undefined);
      }
    }
    this.set({ failoverAttempt: null });
    if (f.isLive) {
      if (!f.sawFrame) {
        f.sawFrame = true;
        f.edgeRestartArmed = true;
      }
      this.stopRearm();
      const gen = f.gen;
      this.rearmTimer = this.deps.setTimer(() => {
        if (this.failover && this.failover.gen === gen && this.failover.gotFrame) this.failover.edgeRestartArmed = true;
      }, EDGE_REARM_MS);
    }
  }

  private stopRearm(): void {
    if (this.rearmTimer !== null) this.deps.clearTimer(this.rearmTimer);
    this.rearmTimer = null;
  }

  private async liveRule(reason: string): Promise<void> {
    const f = this.failover;
    if (!f) return;
    if (f.sawFrame) {
      if (!f.edgeRestartArmed) return this.showLiveRefresh();
      f.edgeRestartArmed = false;
      f.gotFrame = false;
      f.liveTries = 1;
      f.liveWindowStart = this.deps.now();
      this.set({ error: null, buffering: true, ended: false, paused: true });
      return this.enterSource(f.sourceIndex);
    }
    void reason;
    if (f.liveTries >= 3 || this.deps.now() - f.liveWindowStart >= LIVE_WINDOW_MS) return this.showLiveRefresh();
    if (f.formatCandidates.length === 0) return this.showLiveRefresh();
    f.liveTries++;
    const next = f.formatIndex + 1 < f.formatCandidates.length ? f.formatIndex + 1 : 0;
    return this.loadCandidate(next);
  }

  private showLiveRefresh(): void {
    this.stopRearm();
    this.set({
      error: LIVE_STOPPED,
      errorCode: null,
      liveRefresh: true,
      suggestOtherSource: false,
      buffering: false,
      paused: true,
      failoverAttempt: null,
    });
  }

  async refreshLive(): Promise<void> {
    const f = this.failover;
    if (!f || !f.isLive) return;
    this.stopRearm();
    f.gotFrame = false;
    f.sawFrame = false;
    f.edgeRestartArmed = false;
    f.liveTries = 1;
    f.liveWindowStart = this.deps.now();
    this.set({ error: null, liveRefresh: false, buffering: true, paused: true, ended: false, timeToFirstFrameMs: null });
    await this.enterSource(f.sourceIndex);
  }

  // ---- engine events ---------------------------------------------------------------------------

  onEvent(p: PlayerEventPayload): void {
    const f = this.failover;
    const failed = p.event === "error" || (typeof p.error === "string" && p.error.length > 0);
    if (f && f.isLive && f.sawFrame && p.code !== "SEEK_DENIED" && (p.event === "ended" || failed)) {
      void this.liveRule(p.error || p.code || "LINK_ENDED");
      return;
    }
    const starting = f !== null && !f.gotFrame && this.state.timeToFirstFrameMs === null;
    if (starting && failed && p.code !== "SEEK_DENIED") {
      void this.advance(f.gen, p.error || p.code || "LOAD_FAILED");
      return;
    }
    const patch: Partial<ControllerState> = {};
    if (typeof p.position === "number") patch.position = p.position;
    if (typeof p.duration === "number") patch.duration = p.duration;
    if (typeof p.buffering === "boolean") patch.buffering = p.buffering;
    if (typeof p.paused === "boolean") patch.paused = p.paused;
    const tracks = Array.isArray(p.tracks) ? p.tracks.map(trackOf) : null;
    if (tracks) patch.tracks = tracks;
    if (p.event === "ended") patch.ended = true;
    if (p.event === "error") {
      Object.assign(patch, {
        error: p.error || "Playback error",
        errorCode: p.code || "LOAD_FAILED",
        suggestOtherSource: p.suggestOtherSource !== false,
        buffering: false,
        paused: true,
        failoverAttempt: null,
      });
    }
    this.set(patch);
    const s = this.state;
    if (this.firstFrameClock !== null && s.timeToFirstFrameMs === null && s.position > 0.05 && !s.buffering) {
      this.set({ timeToFirstFrameMs: Math.round(this.deps.now() - this.firstFrameClock) });
      this.onFirstFrame();
    } else if (tracks && p.buffering === false && f && !f.gotFrame) {
      this.onFirstFrame();
    }
    if (tracks) {
      void this.applyPreferredAudio();
      void this.applyPreferredSubtitle();
      const selected = tracks.find((t) => isSubtitle(t) && t.selected);
      if (selected) this.lastChosenSubtitle = selected.id;
    }
  }

  // ---- controls ------------------------------------------------------------------------------

  async play(): Promise<void> {
    this.pauseAfterLoad = false;
    await this.deps.api.play();
    this.set({ paused: false });
  }

  async pause(): Promise<void> {
    this.pauseAfterLoad = true;
    await this.deps.api.pause();
    this.set({ paused: true });
  }

  togglePause(): Promise<void> {
    return this.state.paused ? this.play() : this.pause();
  }

  async stop(): Promise<void> {
    this.gen++;
    this.failover = null;
    this.firstFrameClock = null;
    this.stopRearm();
    await this.deps.api.stop().catch(() => undefined);
    this.set({
      paused: true,
      position: 0,
      duration: 0,
      buffering: false,
      ended: false,
      error: null,
      errorCode: null,
      suggestOtherSource: false,
      liveRefresh: false,
      url: null,
      kind: null,
      isLive: false,
      tracks: [],
      timeToFirstFrameMs: null,
      failoverAttempt: null,
    });
  }

  async seek(seconds: number): Promise<void> {
    if (this.state.isLive) return;
    const d = this.state.duration;
    const target = d > 0 ? Math.min(Math.max(0, seconds), Math.max(d - 0.25, 0)) : Math.max(0, seconds);
    await this.deps.api.seek(target);
    this.set({ position: target });
  }

  seekRelative(delta: number): Promise<void> {
    if (this.state.isLive) return Promise.resolve();
    return this.seek(this.state.position + delta);
  }

  async setVolume(volume: number): Promise<void> {
    const v = Math.min(100, Math.max(0, Math.round(volume)));
    if (v > 0) this.volumeBeforeMute = v;
    this.set({ volume: v, muted: v === 0 });
    await this.deps.api.setVolume(v);
  }

  async toggleMute(): Promise<void> {
    if (this.state.muted) {
      const v = this.volumeBeforeMute > 0 ? this.volumeBeforeMute : 100;
      this.set({ muted: false, volume: v });
      await this.deps.api.setVolume(v);
    } else {
      if (this.state.volume > 0) this.volumeBeforeMute = this.state.volume;
      this.set({ muted: true });
      await this.deps.api.setVolume(0);
    }
  }

  private selectLocally(kind: (t: Track) => boolean, id: number | null): void {
    this.set({ tracks: this.state.tracks.map((t) => (kind(t) ? { ...t, selected: t.id === id } : t)) });
  }

  async setAudioTrack(id: number): Promise<void> {
    await this.deps.api.setAudioTrack(id);
    this.selectLocally(isAudio, id);
    const lang = this.state.tracks.find((t) => isAudio(t) && t.id === id)?.lang;
    if (lang) {
      this.subs.preferredAudioLang = lang;
      await this.writeSubtitleRecord({ preferredAudioLang: lang, audioLangMigrated: true });
    }
  }

  cycleAudioTrack(step: number): Promise<void> {
    const audio = this.state.tracks.filter(isAudio);
    if (audio.length < 2) return Promise.resolve();
    const at = Math.max(0, audio.findIndex((t) => t.selected));
    const next = audio[(((at + step) % audio.length) + audio.length) % audio.length];
    return this.setAudioTrack(next.id);
  }

  async setSubtitleTrack(id: number | null): Promise<void> {
    await this.deps.api.setSubtitleTrack(id);
    this.selectLocally(isSubtitle, id);
    if (id === null) {
      this.subtitlesOff = true;
    } else {
      this.lastChosenSubtitle = id;
      this.subtitlesOff = false;
      const lang = this.state.tracks.find((t) => t.id === id && isSubtitle(t))?.lang;
      if (lang) this.subtitleLang = lang;
    }
    await this.saveSubtitleChoice();
  }

  cycleSubtitleTrack(step: number): Promise<void> {
    const subs = this.state.tracks.filter(isSubtitle);
    const positions: (number | null)[] = [null, ...subs.map((t) => t.id)];
    const selected = subs.find((t) => t.selected);
    const at = selected ? positions.indexOf(selected.id) : 0;
    const next = positions[(((at + step) % positions.length) + positions.length) % positions.length];
    return this.setSubtitleTrack(next);
  }

  toggleSubtitleVisibility(): Promise<void> {
    const subs = this.state.tracks.filter(isSubtitle);
    if (subs.some((t) => t.selected)) return this.setSubtitleTrack(null);
    const last = subs.find((t) => t.id === this.lastChosenSubtitle);
    const pick = last ?? this.bestSubtitle(this.subtitleLang) ?? subs[0];
    return pick ? this.setSubtitleTrack(pick.id) : Promise.resolve();
  }

  async addExternalSubtitle(sub: { url: string; title?: string | null; lang?: string | null }): Promise<void> {
    await this.deps.api.addExternalSubtitle(sub.url, sub.title ?? null, sub.lang ?? null);
    if (sub.lang) this.subtitleLang = sub.lang;
    this.subtitlesOff = false;
    this.holdingForAddOn = false;
    await this.saveSubtitleChoice();
  }

  /** Takes the add-on subtitle list of the current title. */
  async preferAddOnSubtitle(list: { url: string; lang: string | null; title?: string | null; label?: string | null }[]): Promise<void> {
    if (this.subtitlesOff) return;
    const match = list.find((s) => s.url && languageMatches(s.lang, this.subtitleLang));
    if (match) {
      this.holdingForAddOn = false;
      await this.addExternalSubtitle({ url: match.url, title: match.label ?? match.title ?? null, lang: match.lang });
      return;
    }
    if (this.holdingForAddOn && this.subs.secondaryLang) {
      this.holdingForAddOn = false;
      const best = this.bestSubtitle(this.subs.secondaryLang);
      if (best && !best.selected) await this.deps.api.setSubtitleTrack(best.id);
    }
  }

  async setAudioDelay(seconds: number): Promise<void> {
    const value = Math.round(Math.min(5, Math.max(-5, seconds)) * 10) / 10;
    await this.deps.api.setAudioDelay(value);
    this.set({ audioDelay: value });
    try {
      const route = await this.deps.api.audioRoute();
      if (typeof route === "string" && route.trim()) {
        this.audioDelays = [...this.audioDelays.filter((d) => d.route !== route), { route, seconds: value }].slice(-AUDIO_DELAYS_KEPT);
        const av = await readDeviceRecord("av");
        await writeDeviceRecord("av", { ...av, audioDelays: this.audioDelays });
      }
    } catch {
      // the route query may fail; the delay stays applied
    }
  }

  setTitleContext(imdb: string | null, tmdb: string | null, mediaType: string | null): void {
    this.titleKey = titleKeyOf(imdb, tmdb, mediaType);
    this.subtitleLang = this.subs.preferredLang;
    this.subtitlesOff = this.subs.alwaysOff;
    const choice = this.titleKey ? this.subs.seriesChoices.find((c) => c.key === this.titleKey) : undefined;
    this.titleHasChoice = Boolean(choice);
    if (choice) {
      this.subtitlesOff = choice.off;
      this.subtitleLang = choice.off ? null : choice.lang;
    }
  }

  // ---- preferences -----------------------------------------------------------------------------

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
      const delays = (av as Record<string, unknown>).audioDelays;
      this.audioDelays = Array.isArray(delays) ? (delays as { route: string; seconds: number }[]) : [];
      const matchFrameRate = av.matchFrameRate === true;
      await this.deps.api.applyDeviceAv({
        hwdec: av.hwdec === "off" ? "off" : "auto",
        downmixStereo: av.downmixStereo === true,
        amplificationDb: av.amplificationDb,
        matchFrameRate,
      });
      if (await this.deps.fullscreen().catch(() => false)) {
        await this.deps.api.syncDisplay(matchFrameRate).catch((e) => console.warn("display sync failed", errorText(e)));
      }
    } catch (e) {
      console.warn("device settings not applied", errorText(e));
    }
  }

  private profileId(): string | null {
    return profileIdOf(currentSession());
  }

  private async writeSubtitleRecord(patch: Record<string, unknown>): Promise<void> {
    try {
      const record = await readProfileDeviceRecord(this.profileId(), "subtitle");
      await writeProfileDeviceRecord(this.profileId(), "subtitle", { ...record, ...patch });
    } catch {
      // a failed write keeps the current values
    }
  }

  async reloadSubtitleSettings(): Promise<void> {
    try {
      const record = (await readProfileDeviceRecord(this.profileId(), "subtitle")) as Record<string, unknown>;
      if (record.audioLangMigrated !== true) {
        const av = await readDeviceRecord("av");
        if (!record.preferredAudioLang && av.preferredAudioLang) record.preferredAudioLang = av.preferredAudioLang;
        record.audioLangMigrated = true;
        await writeProfileDeviceRecord(this.profileId(), "subtitle", record as never).catch(() => undefined);
      }
      const str = (v: unknown) => (typeof v === "string" && v ? v : null);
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
      // defaults stay
    }
    this.setTitleContextFromKey();
    await this.deps.api.applySubtitleStyle(normalisedStyle(this.subs.style)).catch(() => undefined);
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
    const matches = this.state.tracks.filter(
      (t) => isSubtitle(t) && (languageMatches(t.lang, lang) || (t.title ? t.title.toLowerCase().includes(l) || l.includes(t.title.toLowerCase()) : false)),
    );
    return matches.find((t) => !t.forced) ?? matches[0] ?? null;
  }

  private audioLanguage(word: string | null): string | null {
    if (!word || word === "default") return null;
    if (word === "system") return this.deps.systemLanguage().slice(0, 2);
    return word;
  }

  private async applySavedDelay(): Promise<void> {
    try {
      const route = await this.deps.api.audioRoute();
      const saved = this.audioDelays.find((d) => d.route === route)?.seconds ?? 0;
      await this.deps.api.setAudioDelay(saved);
      this.set({ audioDelay: saved });
    } catch {
      // route query failures are ignored
    }
  }

  private async applyPreferredAudio(): Promise<void> {
    const url = this.state.url;
    const audio = this.state.tracks.filter(isAudio);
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
          await this.deps.api.setAudioTrack(pick.id).catch(() => undefined);
          this.selectLocally(isAudio, pick.id);
        }
      }
    }
    await this.applySavedDelay();
  }

  private async applyPreferredSubtitle(): Promise<void> {
    const url = this.state.url;
    const subs = this.state.tracks.filter(isSubtitle);
    if (!url || subs.length === 0 || this.subtitleAppliedFor === url) return;
    this.subtitleAppliedFor = url;
    const selected = subs.find((t) => t.selected);
    if (this.subtitlesOff) {
      if (selected) await this.deps.api.setSubtitleTrack(null).catch(() => undefined);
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
    if (pick && !pick.selected) await this.deps.api.setSubtitleTrack(pick.id).catch(() => undefined);
  }
}

let shared: PlayerController | null = null;

/** The page's one controller. */
export function playerController(): PlayerController {
  if (!shared) shared = new PlayerController();
  return shared;
}
