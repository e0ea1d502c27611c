// The page's one way to the native side.
//
// The shell injects `window.__BRIVANTA__` at document start: `invoke` sends a command and
// answers with its JSON reply (or rejects with the native error text, a plain string);
// `registerCallback`/`unregisterCallback` manage the page functions native events are
// delivered to. Every screen goes through the functions below and never touches the global.

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  registerCallback(fn: (event: BridgeEvent) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  // eslint-disable-next-line no-var
  var __BRIVANTA__: NativeBridge | undefined;
}

/** Removes an event listener; resolves once native has been told. Calling it twice is harmless. */
export type UnlistenFn = () => Promise<void>;

export const BRIDGE_TAG = "[BrivantaBridge]";

/** Rejection text when the page runs without the native shell (a plain browser tab). */
export const NO_BRIDGE = "Brivanta bridge is not available";

function nativeBridge(): NativeBridge {
  const bridge = globalThis.__BRIVANTA__;
  if (!bridge) throw NO_BRIDGE;
  return bridge;
}

/** Text for a failed command: an Error's message, anything else as a string. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}

/**
 * Sends one command. Resolves with its answer unchanged; rejects with exactly what native
 * rejected with (a plain string), so callers can show the native sentence as it is.
 */
export async function invokeCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return (await nativeBridge().invoke(name, args)) as T;
}

/**
 * Subscribes `handler` to a native event. The callback is registered first, so native
 * knows which page function to call; if the subscription itself fails the callback is
 * removed again and the failure passed on.
 */
export async function listenEvent<T = unknown>(
  name: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<UnlistenFn> {
  const bridge = nativeBridge();
  const callbackId = bridge.registerCallback((event) => {
    try {
      handler(event as BridgeEvent<T>);
    } catch (e) {
      console.error(BRIDGE_TAG, "event handler failed", name, e);
    }
  });
  let eventId: unknown;
  try {
    eventId = await invokeCommand("plugin:event|listen", {
      event: name,
      target: { kind: "Any" },
      handler: callbackId,
    });
  } catch (e) {
    bridge.unregisterCallback(callbackId);
    throw e;
  }
  let removed = false;
  return async () => {
    if (removed) return;
    removed = true;
    bridge.unregisterCallback(callbackId);
    try {
      await invokeCommand("plugin:event|unlisten", { event: name, eventId });
    } catch (e) {
      console.warn(BRIDGE_TAG, "unlisten failed", name, errorText(e));
    }
  };
}

/**
 * Synchronous form of `listenEvent` for effect clean-ups: the returned function may be
 * called before the subscription has finished; it then unlistens as soon as it has.
 */
export function subscribeEvent<T = unknown>(
  name: string,
  handler: (event: BridgeEvent<T>) => void,
  onError: (e: unknown) => void = (e) => console.warn(BRIDGE_TAG, "listen failed", name, errorText(e)),
): () => void {
  let disposed = false;
  let unlisten: UnlistenFn | null = null;
  listenEvent<T>(name, (event) => {
    if (!disposed) handler(event);
  }).then(
    (fn) => {
      if (disposed) void fn();
      else unlisten = fn;
    },
    (e) => {
      if (!disposed) onError(e);
    },
  );
  return () => {
    if (disposed) return;
    disposed = true;
    if (unlisten) void unlisten();
  };
}

// Schemes the native opener accepts; the in-page fallback is held to the same set so a
// refused link can never run script or reach a local file through a new browsing context.
const OPENABLE = /^(https?:|mailto:|tel:)/i;

/**
 * Opens an outside page with the system's handler; falls back to a new browsing context, opened
 * with `windowFeatures` when given (e.g. "noopener,noreferrer").
 */
export async function openUrl(url: string, withApp?: string, windowFeatures?: string): Promise<void> {
  try {
    await invokeCommand("plugin:opener|open_url", { url, with: withApp ?? null });
  } catch (e) {
    console.warn("[Brivanta]", "open_url failed", errorText(e));
    if (!OPENABLE.test(url.trim())) return;
    if (windowFeatures) globalThis.open?.(url, "_blank", windowFeatures);
    else globalThis.open?.(url, "_blank");
  }
}

/** The deep links the program was started with, or null. */
export function getCurrentDeepLinks(): Promise<string[] | null> {
  return invokeCommand<string[] | null>("plugin:deep-link|get_current", {});
}

export function setFullscreen(value: boolean): Promise<void> {
  return invokeCommand<void>("plugin:window|set_fullscreen", { label: "main", value });
}

export function isFullscreen(): Promise<boolean> {
  return invokeCommand<boolean>("plugin:window|is_fullscreen", { label: "main" });
}

// ---- bridge diagnostics ------------------------------------------------------------------

export interface PingAnswer {
  ok: boolean;
  serverTsMs: number;
  echo: string | null;
}

export function ping(echo?: string | null): Promise<PingAnswer> {
  return invokeCommand<PingAnswer>("ping", { echo: echo ?? null });
}

export async function pingBridge(echo?: string | null): Promise<PingAnswer> {
  console.log(BRIDGE_TAG, "ping →", echo ?? null);
  const answer = await ping(echo);
  console.log(BRIDGE_TAG, "pong ←", answer);
  return answer;
}

export async function fetchAppInfo<T = unknown>(): Promise<T> {
  const info = await invokeCommand<T>("get_app_info", {});
  console.log(BRIDGE_TAG, "getAppInfo ←", info);
  return info;
}

export interface PingBenchmark {
  avgMs: number;
  minMs: number;
  maxMs: number;
}

/** `n` pings one after another ("sample-0", "sample-1", …); figures over each round trip. */
export async function benchmarkPing(n = 100): Promise<PingBenchmark> {
  const times: number[] = [];
  for (let i = 0; i < n; i++) {
    const start = performance.now();
    await ping(`sample-${i}`);
    times.push(performance.now() - start);
  }
  if (times.length === 0) return { avgMs: 0, minMs: 0, maxMs: 0 };
  return {
    avgMs: times.reduce((a, b) => a + b, 0) / times.length,
    minMs: Math.min(...times),
    maxMs: Math.max(...times),
  };
}

/**
 * Calls back on "brivanta://ready". Native sends it once at the end of its setup, possibly
 * before the page listens, so callers also treat a successful get_app_info as ready.
 */
export function onBridgeReady(callback: () => void): Promise<UnlistenFn> {
  return listenEvent("brivanta://ready", () => {
    console.log(BRIDGE_TAG, "ready event");
    callback();
  });
}

/** Calls back with true only when the tracker sync says something changed. */
export function onTrackerSync(callback: (changed: boolean) => void): Promise<UnlistenFn> {
  return listenEvent<{ changed?: unknown } | null>("brivanta://tracker-sync", (event) => {
    callback(event.payload?.changed === true);
  });
}

export function onPlayerEvent<T = unknown>(callback: (payload: T) => void): Promise<UnlistenFn> {
  return listenEvent<T>("brivanta://player", (event) => callback(event.payload));
}
