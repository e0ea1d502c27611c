// A preference record held by a screen: read when the screen opens (and again for another
// profile), changed on screen at once and written whole on every change; a failed read or
// write puts its text in `error` and the screen keeps the change. On another profile the
// previous profile's record and error are gone at once and the screen loads again; a read or
// a write answering after the screen was left, or after it moved to another profile, writes
// nothing on screen. The writes of a record are answered in the order they were sent, and a
// later one holds every change made before it: an earlier write's failure is no longer shown
// once a later write of the same record is on its way, whose own answer says what is stored.
// A screen may keep several records behind one error line: a record's write clears only the
// failure that record's own writes put on the line, never another record's or the read's.

import { useCallback, useState } from "react";
import { errorText } from "../../shared/bridge";
import { Subject } from "../../shared/subject";
import { useProfileRead, type ErrorLineSetter } from "./useProfileRead";

// What each error line shows from the writes of a record, by the line's setter: whose writes
// put it there and its text. Every record of a screen writes through the same setter, so the
// entry names the record whose failure was shown last; a record's next write clears the line
// only when that record is the one, and only while the line still shows its text (the screen
// may have put the read's failure or a notice of its own there since).
const shownByWrites = new WeakMap<ErrorLineSetter, { writes: Subject; text: string }>();

/** Whole writes of one record: `write` runs one and resolves true when it is stored; a
 * failure shows its text through `setError` (the line's own setter, the same on every
 * render) unless a later write of the record has started. A write first takes off the line
 * the failure this record's writes showed there, and nothing else. */
export function useRecordWrites(setError: ErrorLineSetter): (write: () => Promise<void>) => Promise<boolean> {
  const [writes] = useState(() => new Subject());
  return useCallback(
    async (write: () => Promise<void>) => {
      const newest = writes.renew();
      const shown = shownByWrites.get(setError);
      if (shown?.writes === writes) {
        shownByWrites.delete(setError);
        setError((line) => (line === shown.text ? null : line));
      }
      try {
        await write();
        return true;
      } catch (e) {
        const text = errorText(e);
        newest.bind(() => {
          shownByWrites.set(setError, { writes, text });
          setError(text);
        })();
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
  /** Shows the record and writes it (clearing the failure its last write showed); resolves
   * true when written. */
  change: (next: T) => Promise<boolean>;
}

export function useStoredRecord<T>(read: () => Promise<T>, write: (record: T) => Promise<void>, readKey: string): StoredRecord<T> {
  const { value, error, update, setError, subject } = useProfileRead(readKey, read);
  const written = useRecordWrites(setError);

  const change = useCallback(
    async (next: T) => {
      const lease = subject.lease();
      update(() => next);
      return written(() => lease.guard(write(next)));
    },
    [write, subject, update, written],
  );

  return { record: value, error, setError, change };
}
