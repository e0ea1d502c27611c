// A preference record held by a screen: read when the screen opens (and again for another
// profile), changed on screen at once and written whole on every change; a failed read or
// write puts its text in `error` and the screen keeps the change. On another profile the
// previous profile's record and error are gone at once and the screen loads again; a read or
// a write answering after the screen was left, or after it moved to another profile, writes
// nothing on screen. The writes of a record are answered in the order they were sent, and a
// later one holds every change made before it: an earlier write's failure is no longer shown
// once a later write of the same record is on its way, whose own answer says what is stored.

import { useCallback, useState } from "react";
import { errorText } from "../../shared/bridge";
import { Subject } from "../../shared/subject";
import { useProfileRead } from "./useProfileRead";

/** Whole writes of one record: `write` runs one and resolves true when it is stored; a
 * failure shows its text through `setError` unless a later write of the record has started. */
export function useRecordWrites(setError: (text: string | null) => void): (write: () => Promise<void>) => Promise<boolean> {
  const [writes] = useState(() => new Subject());
  return useCallback(
    async (write: () => Promise<void>) => {
      const newest = writes.renew();
      try {
        await write();
        return true;
      } catch (e) {
        newest.bind(setError)(errorText(e));
        return false;
      }
    },
    [writes, setError],
  );
}

export interface StoredRecord<T> {
  record: T | null;
  error: string | null;
  setError: (text: string | null) => void;
  /** Shows the record, clears the error and writes it; resolves true when written. */
  change: (next: T) => Promise<boolean>;
}

export function useStoredRecord<T>(read: () => Promise<T>, write: (record: T) => Promise<void>, readKey: string): StoredRecord<T> {
  const { value, error, update, setError, subject } = useProfileRead(readKey, read);
  const written = useRecordWrites(setError);

  const change = useCallback(
    async (next: T) => {
      const lease = subject.lease();
      update(() => next);
      setError(null);
      return written(() => lease.guard(write(next)));
    },
    [write, subject, update, setError, written],
  );

  return { record: value, error, setError, change };
}
