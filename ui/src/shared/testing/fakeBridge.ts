// An in-memory stand-in for the native side of the bridge, for page tests.
// It keeps listeners the way native does (event name → page callback id) and lets a test
// answer commands and emit events.

import type { BridgeEvent, NativeBridge } from "../bridge";

type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

export class FakeBridge implements NativeBridge {
  readonly calls: Call[] = [];
  readonly callbacks = new Map<number, (event: BridgeEvent) => void>();
  /** Native-side listeners by event id. */
  readonly listeners = new Map<number, { event: string; handler: number }>();
  private readonly handlers = new Map<string, Handler>();
  private nextCallback = 1;
  private nextEventId = 100;

  constructor() {
    this.on("plugin:event|listen", (args) => {
      const id = this.nextEventId++;
      this.listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
      return id;
    });
    this.on("plugin:event|unlisten", (args) => {
      this.listeners.delete(Number(args.eventId));
      return null;
    });
  }

  /** Answers `cmd` with the handler's value; a thrown value becomes the rejection. */
  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(handler(args ?? {}));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  registerCallback(fn: (event: BridgeEvent) => void): number {
    const id = this.nextCallback++;
    this.callbacks.set(id, fn);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  /** Delivers an event to every listener of `event`, as native does. Returns how many got it. */
  emit(event: string, payload: unknown): number {
    let delivered = 0;
    for (const [id, l] of this.listeners) {
      if (l.event !== event) continue;
      const fn = this.callbacks.get(l.handler);
      if (fn) {
        fn({ event, id, payload });
        delivered++;
      }
    }
    return delivered;
  }

  callsOf(cmd: string): Call[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}
