// A native side with a preferences store and a cache folder in memory, installed for each
// test of the calling file.

import { afterEach, beforeEach, vi } from "vitest";
import { resetSessionForTests } from "../session";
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
