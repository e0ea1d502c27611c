// The guide grid's programmes, kept per channel: the drawn rows not held yet are asked for in
// batches of 40 ids one after another, and a held row is asked again when it is drawn once it
// has aged (see `rowIsDue`); a new guide or channel list empties the cache. Asking for more rows
// ("Load more") fetches only those not held or already on their way; rows no longer wanted are
// dropped from the queue before their batch is sent. A failed batch is asked again at once when
// the drawn rows change, else after a wait of 15 s that doubles with each failure up to
// 5 minutes (a success starts again at 15 s); its text stays shown until a batch succeeds.

import { errorText } from "../../shared/bridge";
import type { LiveEpgGridResult, LiveEpgGridRow, LiveEpgProgramDto } from "./live";
import { GRID_BATCH } from "./liveRules";

export type GridFetch = (ids: string[]) => Promise<LiveEpgGridResult>;

/** A held row is asked again once it is this old: programmes get corrected and extended. */
export const GRID_ROW_MAX_AGE_MS = 10 * 60_000;
/**
 * A held row is also asked again once now is this close to the end of the window it came with,
 * so that the grid still has half an hour of programmes ahead while the next window is on its way.
 */
export const GRID_WINDOW_END_MARGIN_MS = 30 * 60_000;
/** The first wait before a failed batch is asked again while the same rows stay drawn. */
export const GRID_RETRY_MS = 15_000;
/** The longest wait between retries: each failure doubles the wait up to this. */
export const GRID_RETRY_MAX_MS = 5 * 60_000;

/** When a held row was received, and the end of the window its answer covered (milliseconds). */
export interface HeldRow {
  receivedAt: number;
  windowEnd: number;
}

/** Whether a drawn row is to be asked for (again) at `now`: not held, too old, or near its window's end. */
export function rowIsDue(held: HeldRow | undefined, now: number): boolean {
  if (!held) return true;
  if (now - held.receivedAt >= GRID_ROW_MAX_AGE_MS) return true;
  const renewAt = held.windowEnd - GRID_WINDOW_END_MARGIN_MS;
  // An answer whose window was already that near its end is renewed by its age alone, so
  // the row is not asked again at every tick.
  return held.receivedAt < renewAt && now >= renewAt;
}

function sameProgram(a: LiveEpgProgramDto | null, b: LiveEpgProgramDto | null): boolean {
  if (a === null || b === null) return a === b;
  return a.title === b.title && a.start === b.start && a.end === b.end && a.description === b.description;
}

/** Whether two answers for one channel show the same: a row asked again keeps its object then. */
export function sameGridRow(a: LiveEpgGridRow, b: LiveEpgGridRow): boolean {
  return (
    a.channelId === b.channelId &&
    a.available === b.available &&
    sameProgram(a.now ?? null, b.now ?? null) &&
    sameProgram(a.next ?? null, b.next ?? null) &&
    a.programs.length === b.programs.length &&
    a.programs.every((p, i) => sameProgram(p, b.programs[i]))
  );
}

export interface GridSnapshot {
  rows: ReadonlyMap<string, LiveEpgGridRow>;
  /** The window of the most recent answer, in milliseconds. */
  windowStart: number | null;
  windowEnd: number | null;
  /** The warning of each row whose batch was partial. */
  warnings: ReadonlyMap<string, string>;
  error: string | null;
  loading: boolean;
}

export class GuideGridCache {
  private rows = new Map<string, LiveEpgGridRow>();
  private held = new Map<string, HeldRow>();
  private warnings = new Map<string, string>();
  private queue: string[] = [];
  private queued = new Set<string>();
  private wanted = new Set<string>();
  /** Rows of a failed batch, and those queued behind it: asked again on the next `want` or retry. */
  private failed = new Set<string>();
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** The wait of the next retry. */
  private retryDelay = GRID_RETRY_MS;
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
    private readonly clock: () => number = Date.now,
  ) {
    this.snap = this.build();
  }

  /** What the grid shows; a new object after each change, the same one between changes. */
  snapshot(): GridSnapshot {
    return this.snap;
  }

  /**
   * The drawn rows are `ids`. When they changed, those not held or aged, and those that failed,
   * are fetched, and the retries' wait starts again; the same rows again change nothing.
   */
  want(ids: readonly string[]): void {
    if (sameIds(this.wanted, ids)) return;
    this.wanted = new Set(ids);
    this.failed.clear();
    this.cancelRetry();
    this.retryDelay = GRID_RETRY_MS;
    this.ask();
  }

  /** Time went on: the drawn rows that have aged are asked again; failed ones wait for their retry. */
  refreshDue(): void {
    this.ask();
  }

  /** The guide changed: every row is asked for again when next wanted. */
  reset(): void {
    this.generation++;
    this.rows = new Map();
    this.held = new Map();
    this.warnings = new Map();
    this.queue = [];
    this.queued = new Set();
    this.wanted = new Set();
    this.failed = new Set();
    this.cancelRetry();
    this.retryDelay = GRID_RETRY_MS;
    this.error = null;
    this.running = false;
    this.changed();
  }

  /** Queues the wanted rows that are due, those with nothing to show before those held. */
  private ask(): void {
    const now = this.clock();
    const missing: string[] = [];
    const aged: string[] = [];
    for (const id of this.wanted) {
      if (this.queued.has(id) || this.failed.has(id)) continue;
      const held = this.held.get(id);
      if (!rowIsDue(held, now)) continue;
      (held ? aged : missing).push(id);
    }
    if (missing.length === 0 && aged.length === 0) return;
    for (const id of [...missing, ...aged]) {
      this.queued.add(id);
      this.queue.push(id);
    }
    if (!this.running) void this.pump();
    else this.changed();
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
        this.error = errorText(e);
        for (const id of [...batch, ...this.queue]) this.failed.add(id);
        this.queue = [];
        this.queued = new Set();
        this.scheduleRetry();
        break;
      }
      if (generation !== this.generation) return;
      for (const id of batch) this.queued.delete(id);
      if (this.take(batch, answer)) this.changed();
    }
    if (generation !== this.generation) return;
    this.running = false;
    this.changed();
  }

  /** Keeps a batch's answer; tells whether anything the grid shows changed. */
  private take(batch: readonly string[], answer: LiveEpgGridResult): boolean {
    const receivedAt = this.clock();
    const windowStart = answer.windowStart * 1000;
    const windowEnd = answer.windowEnd * 1000;
    const answered = new Map((answer.rows ?? []).map((row) => [row.channelId, row]));
    const warning = answer.partial ? answer.message || "Some channels have no EPG" : null;
    let changed = this.error !== null;
    this.error = null;
    this.retryDelay = GRID_RETRY_MS;
    for (const id of batch) {
      // A row the answer left out is held as a row without programmes, so it is not asked again.
      const row = answered.get(id) ?? { channelId: id, programs: [], now: null, next: null, available: false };
      const old = this.rows.get(id);
      if (!old || !sameGridRow(old, row)) {
        this.rows.set(id, row);
        changed = true;
      }
      this.held.set(id, { receivedAt, windowEnd });
      if (warning && this.warnings.get(id) !== warning) {
        this.warnings.set(id, warning);
        changed = true;
      } else if (!warning && this.warnings.delete(id)) {
        changed = true;
      }
    }
    if (windowStart !== this.windowStart || windowEnd !== this.windowEnd) {
      this.windowStart = windowStart;
      this.windowEnd = windowEnd;
      changed = true;
    }
    return changed;
  }

  /**
   * One retry at a time: when it runs, the failed rows still drawn are asked again, the
   * failure's text still shown. Each retry waits twice as long as the one before, up to the most.
   */
  private scheduleRetry(): void {
    if (this.retryTimer !== null) return;
    const delay = this.retryDelay;
    this.retryDelay = Math.min(delay * 2, GRID_RETRY_MAX_MS);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.failed.clear();
      this.ask();
    }, delay);
  }

  private cancelRetry(): void {
    if (this.retryTimer === null) return;
    clearTimeout(this.retryTimer);
    this.retryTimer = null;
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

function sameIds(held: ReadonlySet<string>, ids: readonly string[]): boolean {
  return held.size === ids.length && new Set(ids).size === ids.length && ids.every((id) => held.has(id));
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
