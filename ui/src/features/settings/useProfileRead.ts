// What a settings screen read for one profile. The value and the error belong to the key
// (the profile) they were read for: once the screen moves to another key they are no longer
// shown, the screen is loading again, and a late answer or a change made for the earlier key
// writes nothing on screen. A screen's writes use the key of the render whose value they
// change, so they land only under the profile that value was read for.

import { useCallback, useEffect, useState } from "react";
import { errorText } from "../../shared/bridge";
import type { Subject } from "../../shared/subject";
import { useSubject } from "../../shared/useSubject";

/** Sets or clears a screen's error line; an updater gets the text the line shows now. */
export type ErrorLineSetter = (text: string | null | ((shown: string | null) => string | null)) => void;

export interface ProfileRead<T> {
  /** The value read for the current key, or null while it loads (or after its read failed). */
  value: T | null;
  /** The error shown for the current key. */
  error: string | null;
  /** Replaces the value read for the current key; nothing once the key has changed. */
  update: (next: (value: T) => T) => void;
  /** Sets (or clears) the error of the current key; nothing once the key has changed. */
  setError: ErrorLineSetter;
  /** The current key's subject: its lease lapses when the key changes or the screen goes. */
  subject: Subject<string>;
}

interface Held<T> {
  key: string;
  value: T | null;
  error: string | null;
}

/** Reads with `read` when the screen opens and again for each new `key`; a failure shows
 * `failureText` of it (default: its text). */
export function useProfileRead<T>(key: string, read: () => Promise<T>, failureText: (e: unknown) => string = errorText): ProfileRead<T> {
  const [held, setHeld] = useState<Held<T>>(() => ({ key, value: null, error: null }));
  const subject = useSubject(key);

  useEffect(() => {
    const lease = subject.lease();
    setHeld({ key, value: null, error: null });
    lease.guard(read()).then(
      (value) => setHeld((h) => (h.key === key ? { ...h, value } : h)),
      (e: unknown) => setHeld((h) => (h.key === key ? { ...h, error: failureText(e) } : h)),
    );
    // read again only for another key (profile)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const update = useCallback(
    (next: (value: T) => T) => setHeld((h) => (h.key === key && h.value !== null ? { ...h, value: next(h.value) } : h)),
    [key],
  );
  const setError = useCallback<ErrorLineSetter>(
    (text) => setHeld((h) => (h.key === key ? { ...h, error: typeof text === "function" ? text(h.error) : text } : h)),
    [key],
  );

  const shown = held.key === key;
  return { value: shown ? held.value : null, error: shown ? held.error : null, update, setError, subject };
}
