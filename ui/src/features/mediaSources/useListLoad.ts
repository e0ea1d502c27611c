// A screen's lists, loaded on opening and again on request (see listLoad for the rules).

import { useCallback, useEffect, useRef, useState } from "react";
import { hasAccountSession } from "./accountGate";
import { loadLists, type ListLoad } from "../../shared/listLoad";

export function useListLoad<T>(fetch: () => Promise<T>, empty: T): { load: ListLoad<T>; reload: () => Promise<void> } {
  const [load, setLoad] = useState<ListLoad<T>>({ status: "loading" });
  const alive = useRef(true);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const emptyRef = useRef(empty);

  const reload = useCallback(async () => {
    setLoad({ status: "loading" });
    const next = await loadLists(hasAccountSession, () => fetchRef.current(), emptyRef.current);
    if (alive.current) setLoad(next);
  }, []);

  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);

  return { load, reload };
}
