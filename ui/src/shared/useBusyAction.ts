// One action at a time on a screen: `busy` is true while an action runs and false again when
// it ends, however it ends; once the screen has gone, nothing is written back.

import { useCallback, useMemo, useState } from "react";
import { errorText } from "./bridge";
import { useSubject } from "./useSubject";

/** Runs an action with busy set; a failure goes to onError as its text, or to the caller. */
export interface RunBusy {
  <T>(work: () => Promise<T>): Promise<T>;
  (work: () => Promise<unknown>, onError: (text: string) => void): Promise<void>;
}

/** The runner behind the hook, apart from React: `setBusy` writes the state, `isAlive` says
 * whether the screen is still there. */
export function busyRunner(setBusy: (busy: boolean) => void, isAlive: () => boolean): RunBusy {
  async function run<T>(work: () => Promise<T>, onError?: (text: string) => void): Promise<T | void> {
    setBusy(true);
    try {
      return await work();
    } catch (e) {
      if (!onError) throw e;
      if (isAlive()) onError(errorText(e));
    } finally {
      if (isAlive()) setBusy(false);
    }
  }
  return run as RunBusy;
}

export interface BusyAction {
  busy: boolean;
  run: RunBusy;
  /** Whether the screen is still mounted, for the screen's own late writes. */
  isAlive: () => boolean;
}

export function useBusyAction(): BusyAction {
  const [busy, setBusy] = useState(false);
  const screen = useSubject();
  const isAlive = useCallback(() => screen.open, [screen]);
  const run = useMemo(() => busyRunner(setBusy, isAlive), [isAlive]);
  return { busy, run, isAlive };
}
