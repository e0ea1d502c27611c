// Which titles have a card toggle (watchlist or watched) running, kept apart from the cards:
// the windowed grids drop cards out of view and draw them again, and a card drawn again while
// its title's toggle runs must still show both toggles disabled. One toggle per title at a
// time, shared by every card of that title; the title is free again when the work ends,
// whether or not a card is still there to see it. A toggle made for a profile no longer in use
// never ends (its answer is dropped), so a profile change frees every title.

import { useCallback, useSyncExternalStore } from "react";
import { onProfileChange } from "../../shared/session";
import { Subject } from "../../shared/subject";
import { busyRunner } from "../../shared/useBusyAction";

export interface TitleActions {
  isRunning(id: string): boolean;
  /** Runs `work` for the title unless work already runs for it, in which case nothing starts.
   * A failure goes to `onError` as its text, or to the caller. */
  run(id: string, work: () => Promise<unknown>, onError?: (text: string) => void): Promise<void>;
  /** Calls `listener` whenever a title starts or stops running; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
  /** Frees every title; work still running for one ends unseen. */
  release(): void;
}

export function titleActionStore(): TitleActions {
  const running = new Set<string>();
  const listeners = new Set<() => void>();
  // the work started since the titles were last freed
  const started = new Subject();

  const told = () => {
    for (const l of [...listeners]) l();
  };
  const mark = (id: string, on: boolean) => {
    if (on) running.add(id);
    else running.delete(id);
    told();
  };

  return {
    isRunning: (id) => running.has(id),
    async run(id, work, onError) {
      if (running.has(id)) return;
      // the store outlives every card, so the end of the work is written back unless the
      // titles were freed (and perhaps taken by newer work) in between
      const lease = started.lease();
      const runner = busyRunner((busy) => mark(id, busy), () => lease.live);
      await (onError ? runner(work, onError) : runner(work));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    release() {
      started.renew();
      running.clear();
      told();
    },
  };
}

/** The page's one store, read by every poster card. */
export const titleActions = titleActionStore();
onProfileChange(() => titleActions.release());

export interface TitleAction {
  running: boolean;
  run: (work: () => Promise<unknown>, onError?: (text: string) => void) => Promise<void>;
}

/** The toggle state of one title; the component re-renders when it starts or stops. */
export function useTitleAction(id: string): TitleAction {
  const running = useSyncExternalStore(titleActions.subscribe, () => titleActions.isRunning(id));
  const run = useCallback<TitleAction["run"]>((work, onError) => titleActions.run(id, work, onError), [id]);
  return { running, run };
}
