// One action at a time on a screen: `busy` is true while an action runs and false again when
// it ends, however it ends; once the screen has gone, nothing is written back.
//
// An action can be about subjects (the profile in use, the item the screen shows): a run
// takes a lease on each when it starts, and the run ends when its work settles or when one of
// those leases lapses, whichever comes first. Once a lease has lapsed the run's answer is
// dropped (its promise never settles, as with `Lease.guard`), yet busy still ends, so a screen
// that stays while its profile changes is never left "Saving…".

import { useCallback, useMemo, useState } from "react";
import { errorText } from "./bridge";
import { Subject, type Lease } from "./subject";
import { useSubject } from "./useSubject";

/** Where a run takes its lease: a subject (its current lease) or a function answering one. */
export type LeaseSource = { lease(): Lease } | (() => Lease);

function leaseOf(source: LeaseSource): Lease {
  return typeof source === "function" ? source() : source.lease();
}

/** Runs an action with busy set; a failure goes to onError as its text, or to the caller. The
 * work is handed the run's lease, which lapses once any subject of the run does. */
export interface RunBusy {
  <T>(work: (lease: Lease) => Promise<T>): Promise<T>;
  (work: (lease: Lease) => Promise<unknown>, onError: (text: string) => void): Promise<void>;
  /** Whether a run is under way at this moment (before `busy` is drawn): for presses that
   * must not start a second run. */
  running(): boolean;
}

/**
 * A run's own lease: live while every lease it is about is live, lapsing with the first of
 * them; `release` lets go of them once the run has ended.
 */
function runLease(about: readonly Lease[]): { lease: Lease; release: () => void } {
  const run = new Subject();
  const removers = about.map((lease) => lease.onLapse(() => run.end()));
  return {
    lease: run.lease(),
    release: () => {
      for (const remove of removers) remove();
    },
  };
}

/**
 * The runner behind the hook, apart from React: `setBusy` writes the state, `isAlive` says
 * whether the screen is still there, `about` names the subjects each run is about.
 */
export function busyRunner(setBusy: (busy: boolean) => void, isAlive: () => boolean, about: readonly LeaseSource[] = []): RunBusy {
  let active = 0;

  async function run<T>(work: (lease: Lease) => Promise<T>, onError?: (text: string) => void): Promise<T | void> {
    const { lease, release } = runLease(about.map(leaseOf));
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      release();
      active -= 1;
      if (active === 0 && isAlive()) setBusy(false);
    };
    active += 1;
    setBusy(true);
    const stopWatching = lease.onLapse(end);
    try {
      return await lease.guard(work(lease));
    } catch (e) {
      if (!onError) throw e;
      if (isAlive()) onError(errorText(e));
    } finally {
      stopWatching();
      end();
    }
  }

  const runner = run as RunBusy;
  runner.running = () => active > 0;
  return runner;
}

export interface BusyAction {
  busy: boolean;
  run: RunBusy;
  /** Whether the screen is still mounted, for the screen's own late writes. */
  isAlive: () => boolean;
}

/**
 * Busy state for the calling screen. `about` are the subjects its actions are about (the
 * screen's subject keyed by profile, `profileLease`, …); the sources of the first draw are kept.
 */
export function useBusyAction(...about: LeaseSource[]): BusyAction {
  const [busy, setBusy] = useState(false);
  const screen = useSubject();
  const isAlive = useCallback(() => screen.open, [screen]);
  const [sources] = useState(() => about);
  const run = useMemo(() => busyRunner(setBusy, isAlive, sources), [isAlive, sources]);
  return { busy, run, isAlive };
}
