// A preference record held by a screen: read when the screen opens (and again for another
// profile), changed on screen at once and written whole on every change; a failed read or
// write puts its text in `error` and the screen keeps the change. On another profile the
// previous profile's record and error are gone at once and the screen loads again; a read or
// a write answering after the screen was left, or after it moved to another profile, writes
// nothing on screen.

import { useCallback } from "react";
import { errorText } from "../../shared/bridge";
import { useProfileRead } from "./useProfileRead";

export interface StoredRecord<T> {
  record: T | null;
  error: string | null;
  setError: (text: string | null) => void;
  /** Shows the record, clears the error and writes it; resolves true when written. */
  change: (next: T) => Promise<boolean>;
}

export function useStoredRecord<T>(read: () => Promise<T>, write: (record: T) => Promise<void>, readKey: string): StoredRecord<T> {
  const { value, error, update, setError, subject } = useProfileRead(readKey, read);

  const change = useCallback(
    async (next: T) => {
      const lease = subject.lease();
      update(() => next);
      setError(null);
      try {
        await lease.guard(write(next));
        return true;
      } catch (e) {
        setError(errorText(e));
        return false;
      }
    },
    [write, subject, update, setError],
  );

  return { record: value, error, setError, change };
}
