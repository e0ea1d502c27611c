// A preference record held by a screen: read when the screen opens (and again for another
// profile), changed on screen at once and written whole on every change; a failed read or
// write puts its text in `error` and the screen keeps the change. A read or a write answering
// after the screen was left, or after it moved to another profile, writes nothing on screen.

import { useCallback, useEffect, useState } from "react";
import { errorText } from "../../shared/bridge";
import { useSubject } from "../../shared/useSubject";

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
  const subject = useSubject(readKey);

  useEffect(() => {
    const lease = subject.lease();
    setRecord(null);
    lease.guard(read()).then(setRecord, (e: unknown) => setError(errorText(e)));
    // read again only for another key (profile)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readKey]);

  const change = useCallback(
    async (next: T) => {
      const lease = subject.lease();
      setRecord(next);
      setError(null);
      try {
        await lease.guard(write(next));
        return true;
      } catch (e) {
        setError(errorText(e));
        return false;
      }
    },
    [write, subject],
  );

  return { record, error, setError, change };
}
