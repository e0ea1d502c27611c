// A component's subject: live while the component is drawn and, when a key is given, while
// the key stays the same. A new key, or the component's end, lapses every lease taken before,
// ahead of any effect of the new key, so an answer for the old subject writes nothing and
// navigates nowhere.

import { useLayoutEffect, useRef } from "react";
import { useHref, useLocation } from "react-router-dom";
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

/** The path the window's address names (its hash, as the page's router reads it). */
function addressPath(): string {
  return (globalThis.location?.hash?.replace(/^#/, "") || "/").split("?")[0];
}

/**
 * A screen's subject that also ends as soon as the window's address leaves the screen's path
 * (a link, Back, an address set from outside), ahead of the draw that takes the screen away:
 * an answer landing in between writes nothing and navigates nowhere. The page's own
 * navigations change the address without those events; the screen then goes as usual.
 */
export function useRouteSubject(): Subject {
  const subject = useSubject();
  const { pathname } = useLocation();
  // Under the window's hash router the address is the router's: a screen drawn for a path the
  // address has already left (its code loaded late) ends at once.
  const hashRouted = useHref("/").startsWith("#");
  useLayoutEffect(() => {
    const left = () => {
      if (addressPath() !== pathname) subject.end();
    };
    if (hashRouted) left();
    globalThis.addEventListener?.("hashchange", left);
    globalThis.addEventListener?.("popstate", left);
    return () => {
      globalThis.removeEventListener?.("hashchange", left);
      globalThis.removeEventListener?.("popstate", left);
    };
  }, [subject, pathname, hashRouted]);
  return subject;
}
