// A preference record held by a screen: read when the screen opens (and again for another
// profile), changed on screen at once and written whole on every change; a failed read or
// write puts its text in `error` and the screen keeps the change. On another profile the
// previous profile's record and error are gone at once and the screen loads again; a read or
// a write answering after the screen was left, or after it moved to another profile, writes
// nothing on screen. The writes of a record are answered in the order they were sent, and a
// later one holds every change made before it: an earlier write's failure is not shown once a
// later write of the same record is on its way, whose own answer says what is stored.
// A screen may keep several records behind one error line: a record's failure stays on the line
// until a write of that same record is stored; then the line shows the failure of another
// record that still holds, if any, and never loses the read's failure or a screen's notice.

import { useCallback, useState } from "react";
import { errorText } from "../../shared/bridge";
import { Subject } from "../../shared/subject";
import { useProfileRead, type ErrorLineSetter } from "./useProfileRead";

// The failures each error line holds from the writes of its records, oldest first: one entry
// per record whose newest answered write failed and none of whose writes was stored since.
// Every record of a screen writes through the same setter (the line's), so the line shows the
// newest entry's text; a stored write takes its record's entry away and, while the line still
// shows that entry's text, puts back the text of the newest failure still held (the screen may
// have put the read's failure or a notice of its own there since, which stays).
const heldByLine = new WeakMap<ErrorLineSetter, { writes: Subject; text: string }[]>();

function holdFailure(setError: ErrorLineSetter, writes: Subject, text: string): void {
  const held = (heldByLine.get(setError) ?? []).filter((f) => f.writes !== writes);
  held.push({ writes, text });
  heldByLine.set(setError, held);
  setError(text);
}

function releaseFailure(setError: ErrorLineSetter, writes: Subject): void {
  const held = heldByLine.get(setError) ?? [];
  const mine = held.find((f) => f.writes === writes);
  if (!mine) return;
  const rest = held.filter((f) => f !== mine);
  heldByLine.set(setError, rest);
  const still = rest.length > 0 ? rest[rest.length - 1].text : null;
  setError((line) => (line === mine.text ? still : line));
}

/** Forgets the failures `setError`'s line holds, for a screen that empties its line itself
 * when it loads again for another profile (the failures held were the previous profile's). */
export function forgetHeldFailures(setError: ErrorLineSetter): void {
  heldByLine.delete(setError);
}

/** Whole writes of one record: `write` runs one and resolves true when it is stored. A
 * failure shows its text through `setError` (the line's own setter, the same on every render)
 * unless a later write of the record has started, and stays held on the line until a write of
 * this record is stored. */
export function useRecordWrites(setError: ErrorLineSetter): (write: () => Promise<void>) => Promise<boolean> {
  const [writes] = useState(() => new Subject());
  return useCallback(
    async (write: () => Promise<void>) => {
      const newest = writes.renew();
      try {
        await write();
        newest.bind(() => releaseFailure(setError, writes))();
        return true;
      } catch (e) {
        const text = errorText(e);
        newest.bind(() => holdFailure(setError, writes, text))();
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
  /** Shows the record and writes it (its failure stays shown until a write of it is stored);
   * resolves true when written. */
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
