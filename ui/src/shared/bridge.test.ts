import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  benchmarkPing,
  errorText,
  invokeCommand,
  listenEvent,
  NO_BRIDGE,
  openUrl,
  ping,
  subscribeEvent,
  type BridgeEvent,
} from "./bridge";
import { FakeBridge } from "./testing/fakeBridge";

let native: FakeBridge;

beforeEach(() => {
  native = new FakeBridge();
  vi.stubGlobal("__BRIVANTA__", native);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("listenEvent", () => {
  it("delivers only its own event and leaves nothing behind after unlisten", async () => {
    const got: BridgeEvent<string[]>[] = [];
    const other = vi.fn();
    const unlisten = await listenEvent<string[]>("deep-link://new-url", (e) => got.push(e));
    const unlistenOther = await listenEvent("brivanta://ready", other);

    const [listen] = native.callsOf("plugin:event|listen");
    expect(listen.args).toEqual({
      event: "deep-link://new-url",
      target: { kind: "Any" },
      handler: expect.any(Number),
    });
    expect(native.callbacks.has(listen.args!.handler as number)).toBe(true);

    expect(native.emit("deep-link://new-url", ["brivanta://title/movie/42"])).toBe(1);
    expect(got).toEqual([
      { event: "deep-link://new-url", id: expect.any(Number), payload: ["brivanta://title/movie/42"] },
    ]);
    expect(other).not.toHaveBeenCalled();

    const eventId = got[0].id;
    await unlisten();
    await unlisten(); // a second call must not unlisten again
    expect(native.callsOf("plugin:event|unlisten").map((c) => c.args)).toEqual([
      { event: "deep-link://new-url", eventId },
    ]);
    expect(native.callbacks.has(listen.args!.handler as number)).toBe(false);
    expect(native.emit("deep-link://new-url", ["x"])).toBe(0);
    expect(got).toHaveLength(1);

    // The other subscription is untouched.
    expect(native.emit("brivanta://ready", { ok: true })).toBe(1);
    expect(other).toHaveBeenCalledTimes(1);
    await unlistenOther();
    expect(native.listeners.size).toBe(0);
    expect(native.callbacks.size).toBe(0);
  });

  it("removes its callback and passes the native text on when the listen is refused", async () => {
    native.on("plugin:event|listen", () => {
      throw "event.listen not allowed";
    });
    await expect(listenEvent("brivanta://ready", () => {})).rejects.toBe("event.listen not allowed");
    expect(native.callbacks.size).toBe(0);
  });

  it("subscribeEvent disposed before the listen finished still unlistens", async () => {
    const handler = vi.fn();
    const dispose = subscribeEvent("brivanta://ready", handler);
    dispose();
    await vi.waitFor(() => expect(native.callsOf("plugin:event|unlisten")).toHaveLength(1));
    expect(native.listeners.size).toBe(0);
    expect(native.callbacks.size).toBe(0);
    expect(native.emit("brivanta://ready", { ok: true })).toBe(0);
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("commands", () => {
  it.each([
    ["Enter a valid email and a password"],
    ["Command nope_x not found"],
  ])("a native rejection reaches the caller as the same plain text: %s", async (text) => {
    native.on("auth_login", () => {
      throw text;
    });
    const failure = await invokeCommand("auth_login", { email: "" }).catch((e: unknown) => e);
    expect(failure).toBe(text);
    expect(errorText(failure)).toBe(text);
  });

  it("rejects with a plain text when there is no native side", async () => {
    vi.stubGlobal("__BRIVANTA__", undefined);
    await expect(invokeCommand("ping")).rejects.toBe(NO_BRIDGE);
    await expect(listenEvent("brivanta://ready", () => {})).rejects.toBe(NO_BRIDGE);
  });

  it("sends an empty object by default and a missing echo as null", async () => {
    native.on("ping", (args) => ({ ok: true, serverTsMs: 1, echo: args.echo ?? null }));
    native.on("get_cache_dir", () => "/tmp/cache");
    await invokeCommand("get_cache_dir");
    await ping();
    expect(await ping("abc")).toEqual({ ok: true, serverTsMs: 1, echo: "abc" });
    expect(native.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["get_cache_dir", {}],
      ["ping", { echo: null }],
      ["ping", { echo: "abc" }],
    ]);
  });
});

describe("errorText", () => {
  it.each<[unknown, string]>([
    [new Error("boom"), "boom"],
    [new TypeError("bad type"), "bad type"],
    ["Enter a valid email and a password", "Enter a valid email and a password"],
    [42, "42"],
    [null, "null"],
    [undefined, "undefined"],
    [{ code: 1 }, "[object Object]"],
  ])("%o gives %j", (value, text) => {
    expect(errorText(value)).toBe(text);
  });
});

describe("benchmarkPing", () => {
  it("pings one after another and reports the figures of each round trip", async () => {
    // A fake clock: each ping takes the next duration in this list.
    const durations = [3, 1, 2, 6];
    let now = 1000;
    let inFlight = 0;
    let maxInFlight = 0;
    let answered = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    native.on("ping", async (args) => {
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await Promise.resolve();
      now += durations[answered++];
      inFlight--;
      return { ok: true, serverTsMs: now, echo: args.echo };
    });

    const result = await benchmarkPing(4);
    expect(native.callsOf("ping").map((c) => c.args)).toEqual([
      { echo: "sample-0" },
      { echo: "sample-1" },
      { echo: "sample-2" },
      { echo: "sample-3" },
    ]);
    expect(maxInFlight).toBe(1);
    expect(result).toEqual({ avgMs: 3, minMs: 1, maxMs: 6 });
    expect(await benchmarkPing(0)).toEqual({ avgMs: 0, minMs: 0, maxMs: 0 });
  });
});

describe("openUrl", () => {
  it.each<[string, boolean, string[]]>([
    // url, does the native opener fail, what the page opens itself
    ["https://brivanta.example/help", false, []],
    ["https://brivanta.example/help", true, ["https://brivanta.example/help"]],
    ["mailto:help@brivanta.example", true, ["mailto:help@brivanta.example"]],
    ["javascript:alert(1)", true, []],
    ["file:///etc/passwd", true, []],
  ])("%s (opener fails: %s)", async (url, fails, opened) => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    native.on("plugin:opener|open_url", () => {
      if (fails) throw "Not allowed to open url";
      return null;
    });
    await openUrl(url);
    expect(native.callsOf("plugin:opener|open_url").map((c) => c.args)).toEqual([{ url, with: null }]);
    expect(open.mock.calls).toEqual(opened.map((u) => [u, "_blank"]));
  });

  it("opens its fallback with the given window features", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    native.on("plugin:opener|open_url", () => {
      throw "no handler";
    });
    await openUrl("https://trakt.example/activate", undefined, "noopener,noreferrer");
    expect(open.mock.calls).toEqual([["https://trakt.example/activate", "_blank", "noopener,noreferrer"]]);
  });
});
