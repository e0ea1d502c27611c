// Ties work to what it is about: a screen while it is drawn, the item a dialog shows, the title
// a player plays, the profile in use, the newest run of a load. Work takes a lease on its
// subject when it starts; once the subject ends or is replaced by another, the lease has
// lapsed, and an answer that arrives then — with the navigation or write after it — is dropped.
//
//   const lease = screen.lease();
//   const record = await lease.guard(loadDetail(id)); // never settles once the screen is gone
//   setRecord(record);
//   navigate("/player");
//
// A lapsed guard neither resolves nor rejects, so nothing after its await runs, `finally`
// blocks included: state set before the await that must end with the subject (a busy flag,
// a spinner, a one-at-a-time hold) ends through `onLapse` — `useBusyAction` does this for a
// run about its subjects.

/** A hold on one subject; it lapses once, for good. */
export interface Lease {
  /** True until the subject ends or another takes its place. */
  readonly live: boolean;
  /** Settles as `work` does while the lease is live; once it has lapsed, never settles. */
  guard<T>(work: PromiseLike<T>): Promise<T>;
  /** Wraps a callback so that it does nothing once the lease has lapsed. */
  bind<A extends unknown[]>(fn: (...args: A) => void): (...args: A) => void;
  /** Runs `fn` when the lease lapses (at once when it already has); returns its remover. */
  onLapse(fn: () => void): () => void;
}

const NEVER: Promise<never> = new Promise<never>(() => {});

class LeaseImpl implements Lease {
  private lapsed = false;
  private readonly lapseFns = new Set<() => void>();

  get live(): boolean {
    return !this.lapsed;
  }

  guard<T>(work: PromiseLike<T>): Promise<T> {
    return Promise.resolve(work).then(
      (value) => (this.lapsed ? NEVER : value),
      (reason: unknown) => (this.lapsed ? NEVER : Promise.reject(reason)),
    );
  }

  bind<A extends unknown[]>(fn: (...args: A) => void): (...args: A) => void {
    return (...args: A) => {
      if (!this.lapsed) fn(...args);
    };
  }

  onLapse(fn: () => void): () => void {
    if (this.lapsed) {
      fn();
      return () => {};
    }
    this.lapseFns.add(fn);
    return () => this.lapseFns.delete(fn);
  }

  lapse(): void {
    if (this.lapsed) return;
    this.lapsed = true;
    const fns = [...this.lapseFns];
    this.lapseFns.clear();
    for (const fn of fns) fn();
  }
}

/** A lease that has already lapsed: what an ended subject hands out. */
export const LAPSED: Lease = (() => {
  const lease = new LeaseImpl();
  lease.lapse();
  return lease;
})();

/**
 * One subject at a time. `renew` starts the next (a newer run, another item) and lapses every
 * lease of the one before; `follow` moves to a key only when it differs; `end` closes the
 * current one and hands out lapsed leases until the next start.
 */
export class Subject<K = unknown> {
  private current: LeaseImpl | null;
  private currentKey: K | undefined;

  constructor(key?: K) {
    this.current = new LeaseImpl();
    this.currentKey = key;
  }

  /** The key of the current subject (undefined when none was given). */
  get key(): K | undefined {
    return this.currentKey;
  }

  /** Whether a subject is current (not ended). */
  get open(): boolean {
    return this.current !== null;
  }

  /** A lease on the current subject; a lapsed one after `end`. */
  lease(): Lease {
    return this.current ?? LAPSED;
  }

  /** Ends the current subject and starts the next; returns its lease. */
  renew(key?: K): Lease {
    this.current?.lapse();
    this.current = new LeaseImpl();
    this.currentKey = key;
    return this.current;
  }

  /** Starts a subject for `key` unless the current one is about the same key (Object.is). */
  follow(key: K): Lease {
    if (this.current && Object.is(this.currentKey, key)) return this.current;
    return this.renew(key);
  }

  /** Names the current subject's key without starting another: for a key learnt late, when
   * what began before it was known belongs to it. */
  adopt(key: K): void {
    this.currentKey = key;
  }

  /** Whether `lease` is the current subject's and still live. */
  holds(lease: Lease): boolean {
    return lease === this.current && lease.live;
  }

  /** Ends the current subject: its leases lapse, and `lease()` hands out lapsed ones. */
  end(): void {
    this.current?.lapse();
    this.current = null;
  }
}
