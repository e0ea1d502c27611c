// The page's one player controller: turns a playable descriptor into player_load calls,
// reads the engine's "brivanta://player" events, fails over between format candidates and
// queued sources until a first frame arrives, restarts or offers a refresh when a live stream
// drops, and keeps a state screens subscribe to; the track preferences it applies are
// trackPreferences.ts, the format memory formatMemory.ts, and which engine load's events it
// takes loadGate.ts.

import { errorText, isFullscreen, onPlayerEvent } from "../../shared/bridge";
import { cacheRead, cacheWrite } from "../../shared/shell";
import { cacheKeys } from "../../shared/storageKeys";
import { Subject, type Lease } from "../../shared/subject";
import { playableDescriptor, type DescriptorInput, type PlayableDescriptor, type PlayKind, type QueueEntry } from "../streams/sourceRules";
import { attemptShown, INITIAL_STATE, isAudio, isSubtitle, LIVE_STOPPED, trackOf, withSelected, type ControllerState, type Track } from "./controllerState";
import { formatMemoryKeyOf, orderedCandidates, readFormatMemory, urlExtension } from "./formatMemory";
import { LoadGate, LoadQueue } from "./loadGate";
import { playerApi, type PlayerEventPayload } from "./player";
import { TrackPreferences, type AddOnSubtitle } from "./trackPreferences";

export type { ControllerState, FailoverAttempt, Track } from "./controllerState";

interface Slot {
  url: string;
  headers: Record<string, string>;
  rawCandidates: string[];
  memoryKey: string;
  kind: PlayKind;
  title: string | null;
}

interface Failover {
  /** The run of the load this record serves; it lapses with the next load or a stop. */
  run: Lease;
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

/** An add-on subtitle list waiting for, or applied to, the stream of its title. */
interface AddOnOffer {
  list: AddOnSubtitle[];
  /** Settles the offer's promise: with the outcome of its first application, or done when dropped. */
  resolve: () => void;
  reject: (reason: unknown) => void;
}

const LIVE_WINDOW_MS = 15000;
const EDGE_REARM_MS = 15000;

function candidateList(slot: Slot, memory: Record<string, string>): string[] {
  return orderedCandidates(slot.url, slot.rawCandidates, memory[slot.memoryKey]);
}


export class PlayerController {
  private state: ControllerState = { ...INITIAL_STATE };
  private readonly listeners = new Set<(s: ControllerState) => void>();
  private readonly deps: ControllerDeps;
  private readonly prefs: TrackPreferences;
  // The current run: every load and every stop starts the next, and work of an older run is
  // dropped. Its key says which of the two the newest request was.
  private readonly runs = new Subject<"load" | "stop">("stop");
  // A pause asked for while a stream is still loading: the engine starts every load playing,
  // so the pause is sent again once the load has answered.
  private pauseAfterLoad = false;
  private failover: Failover | null = null;
  private firstFrameClock: number | null = null;
  private rearmTimer: unknown = null;
  private initialised: Promise<void> | null = null;
  private volumeBeforeMute = 100;
  private formatMemory: Record<string, string> = {};
  private readonly loads = new LoadGate();
  private readonly loadQueue = new LoadQueue();
  // The add-on subtitle list of the title on screen, and whether the stream loading or playing
  // now has had it: mpv refuses an add while nothing is loaded, so a list that arrives before
  // the stream has opened waits for it, and each new stream of the title gets it once.
  private addOnOffer: AddOnOffer | null = null;
  private addOnApplied = false;

  constructor(deps: Partial<ControllerDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
    this.prefs = new TrackPreferences({
      api: this.deps.api,
      fullscreen: this.deps.fullscreen,
      systemLanguage: this.deps.systemLanguage,
      state: () => this.state,
      set: (patch) => this.set(patch),
    });
  }

  init(): Promise<void> {
    if (!this.initialised) {
      this.initialised = (async () => {
        this.prefs.followProfile();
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

  /**
   * Plays an address on its own (the lab's samples and stress run): no title goes with it, so
   * its subtitles follow the general settings and a choice made on it is not a title's.
   */
  load(url: string, headers: Record<string, string> | null, options: Omit<DescriptorInput, "url" | "headers"> & { queue?: QueueEntry[] } = {}): Promise<void> {
    const { queue, ...rest } = options;
    return this.startPlayable(playableDescriptor({ url, headers, ...rest }), queue ?? [], false);
  }

  /** Plays a descriptor; a title's when it is not live (the title context set for it applies). */
  loadPlayable(descriptor: PlayableDescriptor, queue: QueueEntry[] = []): Promise<void> {
    return this.startPlayable(descriptor, queue, !descriptor.isLive && descriptor.kind !== "LIVE");
  }

  private async startPlayable(descriptor: PlayableDescriptor, queue: QueueEntry[], ofTitle: boolean): Promise<void> {
    // The run starts at the call, so a stop or a newer load during the first-use init wins.
    const run = this.runs.renew("load");
    this.pauseAfterLoad = false;
    await this.init();
    if (!run.live) return;
    this.stopRearm();
    if (!ofTitle) this.prefs.endTitleContext();
    const { slots, start } = this.slotsOf(descriptor, queue);
    this.failover = {
      run,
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
      duration: 0,
      timeToFirstFrameMs: null,
      isLive: descriptor.isLive,
      kind: slots[start].kind,
      tracks: [],
      failoverAttempt: attemptShown(slots.length, start, 1, 0),
    });
    await this.enterSource(start);
  }

  /**
   * The sources a load walks and where it starts: a queue of two or more is walked from the
   * entry of the descriptor's url; a queue that does not hold it is walked after it, so what
   * was chosen plays first. A descriptor's title names every source.
   */
  private slotsOf(descriptor: PlayableDescriptor, queue: QueueEntry[]): { slots: Slot[]; start: number } {
    const withUrl = queue.filter((q) => q.url);
    let slots = [this.slotOf(descriptor)];
    let start = 0;
    if (withUrl.length >= 2) {
      slots = withUrl.map((q) =>
        this.slotOf(
          playableDescriptor({ url: q.url, kind: q.kind, provider: q.provider, title: q.title, candidates: q.candidates, formatMemoryKey: q.fmtKey ?? q.id, headers: q.headers }),
        ),
      );
      start = withUrl.findIndex((q) => q.url === descriptor.url);
      if (start < 0) {
        slots.unshift(this.slotOf(descriptor));
        start = 0;
      }
    }
    const title = (descriptor.title ?? "").trim();
    if (title) for (const s of slots) s.title = title;
    return { slots, start };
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
    if (f.formatCandidates.length === 0) return this.advance(f.run, "No playable URL", true);
    await this.loadCandidate(0);
  }

  private async loadCandidate(index: number): Promise<void> {
    const f = this.failover;
    if (!f) return;
    if (index >= f.formatCandidates.length) return this.advance(f.run, "All format candidates failed", true);
    f.formatIndex = index;
    const slot = f.sources[f.sourceIndex];
    const url = f.formatCandidates[index];
    const run = f.run;
    this.prefs.newStream();
    this.addOnApplied = false;
    // Each candidate starts not ended: an end an earlier one reported is no end of this one.
    this.set({
      url,
      error: null,
      ended: false,
      buffering: true,
      paused: true,
      position: 0,
      duration: 0,
      tracks: [],
      timeToFirstFrameMs: null,
      kind: slot.kind,
      failoverAttempt: attemptShown(f.sources.length, f.sourceIndex, f.formatCandidates.length, index),
    });
    this.firstFrameClock = this.deps.now();
    const request = { url, headers: slot.headers, isLive: f.isLive, startPositionSec: f.startPositionSec, title: slot.title };
    try {
      // One load at a time: the engine takes them in turn all the same, and so the "loaded"
      // that comes after this one is sent is its own.
      const sent = await this.loadQueue.send(
        () => {
          this.loads.loadSent();
          return this.deps.api.load(request);
        },
        () => !run.live,
      );
      if (!sent) return;
      if (!run.live) {
        // A stop came after this load was sent and nothing was asked for since: the engine
        // may have taken the stop first and this load after it, so it is stopped again.
        if (this.runs.key === "stop") await this.deps.api.stop().catch(() => undefined);
        return;
      }
      await this.deps.api.setVolume(this.state.muted ? 0 : this.state.volume);
      if (this.pauseAfterLoad) {
        await this.deps.api.pause();
        this.set({ paused: true });
      }
    } catch (e) {
      await this.advance(run, errorText(e));
    }
  }

  /** Moves on after a failure; `nextSourceOnly` skips the rest of the current source's formats. */
  private async advance(run: Lease, reason: string, nextSourceOnly = false): Promise<void> {
    const f = this.failover;
    if (!f || !run.live || f.run !== run) return;
    if (f.isLive) return this.liveRule(reason);
    if (f.gotFrame) return this.fail(reason);
    if (!nextSourceOnly && f.formatIndex + 1 < f.formatCandidates.length) return this.loadCandidate(f.formatIndex + 1);
    if (f.sourceIndex + 1 < f.sources.length) return this.enterSource(f.sourceIndex + 1);
    return this.fail(f.sources.length > 1 ? "All sources failed" : reason || "Playback failed");
  }

  private fail(reason: string): void {
    if (this.failover && !this.failover.run.live) return;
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
      this.rearmTimer = this.deps.setTimer(
        f.run.bind(() => {
          if (this.failover === f && f.gotFrame) f.edgeRestartArmed = true;
        }),
        EDGE_REARM_MS,
      );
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
    // What a stopped item or an earlier load still reports never reaches the current one.
    if (!this.loads.admits(p)) return;
    const f = this.failover;
    const failed = p.event === "error" || (typeof p.error === "string" && p.error.length > 0);
    if (f && f.isLive && f.sawFrame && p.code !== "SEEK_DENIED" && (p.event === "ended" || failed)) {
      void this.liveRule(p.error || p.code || "LINK_ENDED");
      return;
    }
    const starting = f !== null && !f.gotFrame && this.state.timeToFirstFrameMs === null;
    if (starting && failed && p.code !== "SEEK_DENIED") {
      void this.advance(f.run, p.error || p.code || "LOAD_FAILED");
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
    // The engine reports "ended" on every reading while the stream stands at its end (mpv keeps
    // the last frame open), so any other reading of the same load means it plays again: a seek
    // back after the end.
    else if (p.event === "position" || p.event === "buffering" || p.event === "tracks") patch.ended = false;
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
    } else if (tracks && tracks.length > 0 && p.buffering === false && f && !f.gotFrame) {
      // Tracks mean the stream opened; the engine's first report of every load carries an
      // empty list (and position 0) before it has opened anything, also for a dead link.
      this.onFirstFrame();
    }
    if (tracks) {
      // The preferences decide first whether the stream waits for an add-on subtitle.
      this.prefs.tracksArrived(tracks);
      if (tracks.length > 0) void this.applyAddOnOffer();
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

  /** Clears the item at once (no screen shows its clock, end or first frame while the engine stops), then stops the engine. */
  async stop(): Promise<void> {
    this.runs.renew("stop");
    this.loads.stopped();
    this.failover = null;
    this.addOnApplied = false;
    this.firstFrameClock = null;
    this.stopRearm();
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
    await this.deps.api.stop().catch(() => undefined);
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
    this.set({ tracks: withSelected(this.state.tracks, kind, id) });
  }

  async setAudioTrack(id: number): Promise<void> {
    await this.deps.api.setAudioTrack(id);
    this.selectLocally(isAudio, id);
    await this.prefs.audioChosen(this.state.tracks.find((t) => isAudio(t) && t.id === id)?.lang);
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
    await this.prefs.subtitleChosen(id, id === null ? null : this.state.tracks.find((t) => t.id === id && isSubtitle(t))?.lang);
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
    const pick = this.prefs.subtitleToShow();
    return pick ? this.setSubtitleTrack(pick.id) : Promise.resolve();
  }

  async addExternalSubtitle(sub: { url: string; title?: string | null; lang?: string | null }): Promise<void> {
    // The add downloads first: when another load or a stop came meanwhile, the choice is not
    // the stream's now playing, so nothing is stored and its own wait stays.
    const run = this.runs.lease();
    await this.deps.api.addExternalSubtitle(sub.url, sub.title ?? null, sub.lang ?? null);
    if (run.live) await this.prefs.externalAdded(sub.lang);
  }

  /**
   * Takes the add-on subtitle list of the title on screen while `owner` is live: its preferred
   * entry is added to the stream once that has opened (at once when it already has), and to
   * each later stream of the title. Settles with the first add (its failure rejects), or when
   * the list is dropped first.
   */
  preferAddOnSubtitle(list: AddOnSubtitle[], owner: Lease): Promise<void> {
    this.addOnOffer?.resolve();
    return new Promise<void>((resolve, reject) => {
      const offer: AddOnOffer = { list, resolve, reject };
      this.addOnOffer = offer;
      owner.onLapse(() => {
        if (this.addOnOffer === offer) this.addOnOffer = null;
        resolve();
      });
      void this.applyAddOnOffer();
    });
  }

  /** Applies the waiting add-on subtitle list to the current stream once it has opened. */
  private async applyAddOnOffer(): Promise<void> {
    const offer = this.addOnOffer;
    const opened = this.failover !== null && this.state.url !== null && this.state.tracks.length > 0;
    if (!offer || !opened || this.addOnApplied) return;
    this.addOnApplied = true;
    const run = this.runs.lease();
    const choice = this.prefs.addOnChoice(offer.list);
    try {
      if (choice && "add" in choice) await this.addExternalSubtitle(choice.add);
      else if (choice) await this.deps.api.setSubtitleTrack(choice.track);
      if (run.live) offer.resolve();
    } catch (e) {
      // An add meant for a stream that another load or a stop replaced is no failure of the
      // offer: the stream that plays now takes the list again once it has opened.
      if (!run.live) return;
      // Nothing was added and no choice stored: a stream held for it falls back.
      const fallback = this.prefs.addOnFailed();
      if (fallback && "track" in fallback) await this.deps.api.setSubtitleTrack(fallback.track).catch(() => undefined);
      console.warn("add-on subtitle not added", errorText(e));
      offer.reject(e);
    }
  }

  async setAudioDelay(seconds: number): Promise<void> {
    const value = Math.round(Math.min(5, Math.max(-5, seconds)) * 10) / 10;
    await this.deps.api.setAudioDelay(value);
    this.set({ audioDelay: value });
    await this.prefs.rememberDelay(value);
  }

  // ---- preferences -----------------------------------------------------------------------------

  setTitleContext(imdb: string | null, tmdb: string | null, mediaType: string | null): void {
    this.prefs.setTitleContext(imdb, tmdb, mediaType);
  }

  reloadDeviceSettings(): Promise<void> {
    return this.prefs.reloadDeviceSettings();
  }

  reloadSubtitleSettings(): Promise<void> {
    return this.prefs.reloadSubtitleSettings();
  }
}

let shared: PlayerController | null = null;

/** The page's one controller. */
export function playerController(): PlayerController {
  if (!shared) shared = new PlayerController();
  return shared;
}
