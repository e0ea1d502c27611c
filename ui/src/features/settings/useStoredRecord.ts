// A preference record held by a screen: read when the screen opens (and again for another
// profile), changed on screen at once and written whole on every change; a failed read or
// write puts its text in `error` and the screen keeps the change.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/bridge";

export interface StoredRecord<T> {
  record: T | null;
  error: string | null;
  setError: (text: string | null) => void;
  /** Shows the record, clears the error and writes it; resolves true when written. */
  change: (next: T) => Promise<boolean>;
}

export function useStoredRecord<T>(read: () => Promise<T>, write: (record: T) => Promise<void>, readKey: string): StoredRecord<T> {
  const [record, setRecord] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    setRecord(null);
    read().then(
      (r) => alive.current && setRecord(r),
      (e: unknown) => alive.current && setError(errorText(e)),
    );
    return () => {
      alive.current = false;
    };
    // read again only for another key (profile)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readKey]);

  const change = useCallback(
    async (next: T) => {
      setRecord(next);
      setError(null);
      try {
        await write(next);
        return true;
      } catch (e) {
        if (alive.current) setError(errorText(e));
        return false;
      }
    },
    [write],
  );

  return { record, error, setError, change };
}
