// The early source lookup the player screen runs for a title without a link: the last link
// that played first, then every source group as its progress event arrives, choosing
// automatically by the user's rules and resolving the best torrent item through debrid.

import { errorText, subscribeEvent } from "../../shared/bridge";
import { readProfileDeviceRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { Subject } from "../../shared/subject";
import {
  automaticChoice,
  laneOfGroup,
  rulesFingerprint,
  rulesOf,
  sourceQueue,
  toSourceItem,
  type QueueEntry,
  type SourceItem,
  type SourceRules,
} from "./sourceRules";
import { resolveThroughDebrid } from "./debridLink";
import {
  debridResolve,
  playbackLastLinkGet,
  sourcesResolve,
  type StreamGroupDto,
  type SourcesResolveRequest,
} from "./streams";

export type LookupStatus = "idle" | "finding" | "playing" | "empty" | "error";

export interface LookupState {
  sources: SourceItem[];
  status: LookupStatus;
  message: string | null;
  debrid: boolean;
  active: boolean;
}

export interface ProgressEvent {
  requestId: string;
  group: StreamGroupDto | null;
  done: boolean;
  message: string | null;
}

export const LOOKUP_FAILED = "Could not look up sources.";
export const NO_PLAYABLE = "No playable source. Add or check a Media Source.";

export interface LookupDeps {
  listen: (handler: (e: ProgressEvent) => void) => () => void;
  rules: () => Promise<SourceRules>;
  lastLink: typeof playbackLastLinkGet;
  resolve: typeof sourcesResolve;
  debrid: typeof debridResolve;
  requestId: () => string;
}

export async function currentRules(): Promise<SourceRules> {
  return rulesOf(await readProfileDeviceRecord(profileIdOf(currentSession()), "playback"));
}

function newRequestId(): string {
  try {
    return globalThis.crypto.randomUUID();
  } catch {
    return `early-${Date.now()}`;
  }
}

const nativeDeps: LookupDeps = {
  listen: (handler) => subscribeEvent<ProgressEvent>("sources-resolve-progress", (e) => handler(e.payload)),
  rules: currentRules,
  lastLink: playbackLastLinkGet,
  resolve: sourcesResolve,
  debrid: debridResolve,
  requestId: newRequestId,
};

export type AutoPlay = (item: SourceItem, queue: QueueEntry[]) => Promise<void>;

/** The item the last-link answer becomes. */
export function lastLinkItem(answer: {
  url: string;
  lane?: string | null;
  provider?: string | null;
  title?: string | null;
  id?: string | null;
  candidates?: string[] | null;
  headers?: Record<string, string> | null;
}): SourceItem {
  const lane = answer.lane === "playlist" ? "playlist" : "addon";
  const item: SourceItem = {
    id: answer.id || `last:${lane}`,
    name: answer.provider || "Last link",
    title: answer.title || answer.provider || "Last link",
    quality: "HTTP",
    url: answer.url,
    provider: answer.provider || lane,
    playable: true,
    needsDebrid: false,
    infoHash: null,
    fileIdx: null,
    fileName: null,
    trackers: [],
    headers: answer.headers ?? {},
    externalUrl: null,
    lane,
  };
  if (answer.candidates && answer.candidates.length > 0) item.candidates = answer.candidates;
  return item;
}

export class EarlyLookup {
  private state: LookupState = { sources: [], status: "idle", message: null, debrid: false, active: false };
  private readonly known = new Map<string, SourceItem>();
  private readonly tried = new Set<string>();
  private started = false;
  private choosing = false;
  private done = false;
  /** The screen that runs the lookup: once it has left, every later answer is dropped. */
  private readonly screenSubject = new Subject();
  private readonly screen = this.screenSubject.lease();
  private unlisten: (() => void) | null = null;
  private readonly requestId: string;
  private readonly deps: LookupDeps;

  constructor(
    private readonly request: Omit<SourcesResolveRequest, "requestId">,
    private readonly onAutoPlay: AutoPlay,
    private readonly onChange: (s: LookupState) => void,
    deps: Partial<LookupDeps> = {},
  ) {
    this.deps = { ...nativeDeps, ...deps };
    this.requestId = this.deps.requestId();
  }

  getState(): LookupState {
    return this.state;
  }

  private set(patch: Partial<LookupState>): void {
    if (!this.screen.live) return;
    this.state = { ...this.state, ...patch };
    this.onChange(this.state);
  }

  async start(): Promise<void> {
    this.set({ status: "finding", active: true, sources: [], message: null });
    this.unlisten = this.deps.listen((e) => this.onProgress(e));
    try {
      const rules = await this.screen.guard(this.deps.rules());
      const answer = await this.screen.guard(this.deps.lastLink({
        type: this.request.type,
        tmdb: this.request.tmdb,
        imdb: this.request.imdb,
        season: this.request.season,
        episode: this.request.episode,
        fingerprint: rulesFingerprint(rules),
      }));
      if (answer && answer.url && !this.started) {
        const item = lastLinkItem(answer);
        this.known.set(item.id, item);
        this.publishSources();
        await this.playItem(item, rules);
      }
    } catch {
      // the last-link step is a shortcut only
    }
    try {
      await this.screen.guard(this.deps.resolve({ ...this.request, requestId: this.requestId }));
    } catch (e) {
      if (!this.started) this.set({ status: "error", message: errorText(e) });
    }
  }

  leave(): void {
    this.screenSubject.end();
    this.unlisten?.();
    this.unlisten = null;
  }

  private publishSources(): void {
    this.set({ sources: [...this.known.values()] });
  }

  onProgress(e: ProgressEvent): void {
    if (!this.screen.live || !e || e.requestId !== this.requestId) return;
    const group = e.group;
    if (group && Array.isArray(group.items)) {
      const lane = laneOfGroup(group.kind);
      for (const dto of group.items) {
        if (!dto.playable && !dto.needsDebrid) continue;
        const item = toSourceItem(dto, lane);
        this.known.set(item.id, item);
      }
      this.publishSources();
    }
    if (e.done) {
      this.done = true;
      if (!this.started && e.message) {
        this.set({ status: "error", message: e.message || LOOKUP_FAILED });
        return;
      }
    }
    void this.choose();
  }

  /** With the final event in and nothing playing or running, the lookup found nothing; a
   * failure already shown (an auto-play that failed) keeps its text. */
  private settleEmpty(): void {
    if (this.done && !this.started && !this.choosing && !this.state.debrid && this.state.status !== "error") {
      this.set({ status: "empty", message: NO_PLAYABLE });
    }
  }

  private async playItem(item: SourceItem, rules: SourceRules): Promise<boolean> {
    this.started = true;
    this.set({ status: "playing" });
    try {
      await this.screen.guard(this.onAutoPlay(item, sourceQueue([...this.known.values()], rules, item)));
      return true;
    } catch (e) {
      this.started = false;
      this.set({ status: "error", message: errorText(e) });
      return false;
    }
  }

  private async choose(): Promise<void> {
    if (this.choosing || this.started || !this.screen.live) return;
    this.choosing = true;
    try {
      let rules: SourceRules;
      try {
        rules = await this.screen.guard(this.deps.rules());
      } catch (e) {
        this.set({ status: "error", message: errorText(e) });
        return;
      }
      if (this.started) return;
      const pool = [...this.known.values()].filter((i) => !(i.needsDebrid && !i.url && this.tried.has(i.id)));
      const pick = automaticChoice(pool, rules);
      if (pick && pick.url) {
        await this.playItem(pick, rules);
        return;
      }
      if (pick && pick.infoHash && !this.state.debrid) {
        this.tried.add(pick.id);
        this.set({ debrid: true });
        try {
          const resolved = await this.screen.guard(resolveThroughDebrid(pick, this.deps.debrid));
          this.known.set(pick.id, resolved);
          this.set({ debrid: false });
          this.publishSources();
          // the last link may have started playback while the torrent resolved
          if (!this.started) await this.playItem(resolved, rules);
        } catch (e) {
          this.set({ debrid: false, message: errorText(e) });
          this.choosing = false;
          await this.choose();
        }
        return;
      }
    } finally {
      this.choosing = false;
      this.settleEmpty();
    }
  }
}
