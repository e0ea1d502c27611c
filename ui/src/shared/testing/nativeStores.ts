// A native side with a preferences store and a cache folder in memory, installed for each
// test of the calling file.

import { afterEach, beforeEach, vi } from "vitest";
import { resetSessionForTests } from "../session";
import { deferred, type Deferred } from "./deferred";
import { FakeBridge } from "./fakeBridge";

export interface NativeStores {
  native: FakeBridge;
  prefs: Map<string, unknown>;
  cache: Map<string, string>;
}

function nativeStores(): NativeStores {
  const native = new FakeBridge();
  const prefs = new Map<string, unknown>();
  const cache = new Map<string, string>();
  native.on("prefs_get", ({ key }) => prefs.get(String(key)) ?? null);
  native.on("prefs_set", ({ key, value }) => {
    prefs.set(String(key), value);
    return null;
  });
  native.on("cache_read", ({ key }) => cache.get(String(key)) ?? null);
  native.on("cache_write", ({ key, value }) => {
    cache.set(String(key), String(value));
    return null;
  });
  native.on("cache_clear", () => ({ removed: 0, scope: "profile" }));
  return { native, prefs, cache };
}

/** Gives each test fresh stores (and no session after it); the result reads the current ones. */
export function useNativeStores(): () => NativeStores {
  let stores: NativeStores;
  beforeEach(() => {
    stores = nativeStores();
    vi.stubGlobal("__BRIVANTA__", stores.native);
    vi.spyOn(console, "info").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    resetSessionForTests();
  });
  return () => stores;
}

/** A preferences write held until the test answers it; it is stored once answered. */
export interface HeldWrite {
  key: string;
  value: unknown;
  answer: Deferred<null>;
}

/**
 * Holds the preferences writes whose key `holds` picks (all of them by default) until the test
 * answers each; the others are stored at once. Answers the list the held writes go into.
 */
export function holdPrefsWrites({ native, prefs }: NativeStores, holds: (key: string) => boolean = () => true): HeldWrite[] {
  const writes: HeldWrite[] = [];
  native.on("prefs_set", ({ key, value }) => {
    if (!holds(String(key))) {
      prefs.set(String(key), value);
      return null;
    }
    const answer = deferred<null>();
    writes.push({ key: String(key), value, answer });
    return answer.promise.then(() => {
      prefs.set(String(key), value);
      return null;
    });
  });
  return writes;
}
