// A component's subject: live while the component is drawn and, when a key is given, while
// the key stays the same. A new key, or the component's end, lapses every lease taken before,
// ahead of any effect of the new key, so an answer for the old subject writes nothing and
// navigates nowhere.

import { useLayoutEffect, useRef } from "react";
import { Subject } from "./subject";

export function useSubject<K = undefined>(key?: K): Subject<K> {
  const ref = useRef<Subject<K> | null>(null);
  if (ref.current === null) ref.current = new Subject<K>(key);
  const subject = ref.current;
  useLayoutEffect(() => {
    subject.follow(key as K);
    return () => subject.end();
  }, [subject, key]);
  return subject;
}
