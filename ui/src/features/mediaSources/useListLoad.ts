// A screen's lists, loaded on opening and again on request; the newest load or change wins
// (see listLoad for the rules).

import { useEffect, useRef, useState } from "react";
import { hasAccountSession } from "./accountGate";
import { ListRuns, loadLists, type ListLoad } from "../../shared/listLoad";

export interface ScreenLists<T> {
  load: ListLoad<T>;
  reload: () => Promise<void>;
  /** Loads the lists again while the shown ones stay drawn; a failed load leaves them. */
  refresh: () => Promise<void>;
  /** Shows the lists as a change left them; a load still running is dropped. */
  update: (edit: (shown: T) => T) => void;
}

export function useListLoad<T>(fetch: () => Promise<T>, empty: T, textOf?: (failure: unknown) => string): ScreenLists<T> {
  const [load, setLoad] = useState<ListLoad<T>>({ status: "loading" });
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const runsRef = useRef<ListRuns<T> | null>(null);
  if (runsRef.current === null) {
    runsRef.current = new ListRuns<T>(setLoad, () => loadLists(hasAccountSession, () => fetchRef.current(), empty, textOf), empty);
  }
  const runs = runsRef.current;

  useEffect(() => {
    void runs.start();
    return () => runs.end();
  }, [runs]);

  return { load, reload: () => runs.reload(), refresh: () => runs.refresh(), update: (edit) => runs.update(edit) };
}
