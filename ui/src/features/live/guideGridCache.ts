// The guide grid's programmes, kept per channel: each channel's row is asked for once, in
// batches of 40 ids one after another, and kept until the guide changes (a new guide or
// channel list empties the cache). Asking for more rows ("Load more") fetches only those not
// held or already on their way; rows no longer wanted are dropped from the queue before their
// batch is sent.

import { errorText } from "../../shared/bridge";
import type { LiveEpgGridResult, LiveEpgGridRow } from "./live";
import { GRID_BATCH } from "./liveRules";

export type GridFetch = (ids: string[]) => Promise<LiveEpgGridResult>;

export interface GridSnapshot {
  rows: ReadonlyMap<string, LiveEpgGridRow>;
  /** The window of the last batch, in milliseconds. */
  windowStart: number | null;
  windowEnd: number | null;
  /** The warning of each row whose batch was partial. */
  warnings: ReadonlyMap<string, string>;
  error: string | null;
  loading: boolean;
}

export class GuideGridCache {
  private rows = new Map<string, LiveEpgGridRow>();
  private warnings = new Map<string, string>();
  private queue: string[] = [];
  private queued = new Set<string>();
  private wanted = new Set<string>();
  private windowStart: number | null = null;
  private windowEnd: number | null = null;
  private error: string | null = null;
  private running = false;
  /** Raised by each reset: a batch answered for an older generation is dropped. */
  private generation = 0;
  private snap: GridSnapshot;

  constructor(
    private readonly fetch: GridFetch,
    private readonly onChange: () => void = () => undefined,
  ) {
    this.snap = this.build();
  }

  /** What the grid shows; a new object after each change, the same one between changes. */
  snapshot(): GridSnapshot {
    return this.snap;
  }

  /** The rows the grid draws now: those neither held nor queued are fetched. */
  want(ids: readonly string[]): void {
    this.wanted = new Set(ids);
    let added = false;
    for (const id of ids) {
      if (this.rows.has(id) || this.queued.has(id)) continue;
      this.queued.add(id);
      this.queue.push(id);
      added = true;
    }
    if (added) this.error = null;
    if (added && !this.running) void this.pump();
    else if (added) this.changed();
  }

  /** The guide changed: every row is asked for again when next wanted. */
  reset(): void {
    this.generation++;
    this.rows = new Map();
    this.warnings = new Map();
    this.queue = [];
    this.queued = new Set();
    this.error = null;
    this.running = false;
    this.changed();
  }

  private async pump(): Promise<void> {
    const generation = this.generation;
    this.running = true;
    this.changed();
    while (generation === this.generation && this.queue.length > 0) {
      const batch: string[] = [];
      while (batch.length < GRID_BATCH && this.queue.length > 0) {
        const id = this.queue.shift()!;
        if (this.wanted.has(id)) batch.push(id);
        else this.queued.delete(id);
      }
      if (batch.length === 0) continue;
      let answer: LiveEpgGridResult;
      try {
        answer = await this.fetch(batch);
      } catch (e) {
        if (generation !== this.generation) return;
        // The rows not fetched are asked for again when next wanted.
        this.error = errorText(e);
        this.queue = [];
        this.queued = new Set();
        break;
      }
      if (generation !== this.generation) return;
      for (const id of batch) this.queued.delete(id);
      const answered = new Map((answer.rows ?? []).map((row) => [row.channelId, row]));
      const warning = answer.partial ? answer.message || "Some channels have no EPG" : null;
      for (const id of batch) {
        // A row the answer left out is held as a row without programmes, so it is not asked again.
        this.rows.set(id, answered.get(id) ?? { channelId: id, programs: [], now: null, next: null, available: false });
        if (warning) this.warnings.set(id, warning);
        else this.warnings.delete(id);
      }
      this.windowStart = answer.windowStart * 1000;
      this.windowEnd = answer.windowEnd * 1000;
      this.changed();
    }
    if (generation !== this.generation) return;
    this.running = false;
    this.changed();
  }

  private build(): GridSnapshot {
    return {
      rows: this.rows,
      windowStart: this.windowStart,
      windowEnd: this.windowEnd,
      warnings: this.warnings,
      error: this.error,
      loading: this.running,
    };
  }

  private changed(): void {
    this.snap = this.build();
    this.onChange();
  }
}

/** The warning the grid shows: the first drawn row's whose batch was partial. */
export function gridWarning(snapshot: GridSnapshot, ids: readonly string[]): string | null {
  if (snapshot.warnings.size === 0) return null;
  for (const id of ids) {
    const w = snapshot.warnings.get(id);
    if (w) return w;
  }
  return null;
}
