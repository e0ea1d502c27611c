// @vitest-environment happy-dom
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setDataMode } from "../../shared/dataMode";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { playerController } from "../player/controller";
import { fakeEngine } from "../player/fakeEngine";
import { LabScreen } from "./LabScreen";
import { benchLine, LIVE_NEEDS_SOURCE, pingLine, runLiveStress, stressChannel, stressChannels, stressDoneLine, type StressDeps } from "./labLines";

const stores = useNativeStores();

describe("lab lines", () => {
  it("shows times with two decimals", () => {
    expect(pingLine({ ok: true, serverTsMs: 1, echo: "lab" }, 1.234)).toBe("Last ping: ok=true roundtrip=1.23ms");
    expect(benchLine({ avgMs: 0.5, minMs: 0.1, maxMs: 2 })).toBe("Latency bench: avg=0.50 min=0.10 max=2.00");
  });

  it("cycles the channels and averages the load calls", () => {
    expect([0, 1, 2, 3].map((n) => stressChannel(["a", "b", "c"], n))).toEqual(["a", "b", "c", "a"]);
    expect(stressDoneLine([1500, 1601])).toBe("Done · avg load call 1551 ms (2 switches)");
    expect(stressDoneLine([])).toBe("Done · avg load call 0 ms (0 switches)");
  });
});

type Gate = Awaited<ReturnType<StressDeps<{ name: string }>["gate"]>>;

/** A run against fakes: a clock that each load moves on by 10 ms and each wait by its length. */
function stressRun(gate: Gate, channels: string[], aliveFor = Infinity) {
  let clock = 0;
  const lines: string[] = [];
  const loaded: string[] = [];
  let listRead = false;
  const deps: StressDeps<{ name: string }> = {
    gate: async () => gate,
    channels: async () => {
      listRead = true;
      return channels.map((name) => ({ name }));
    },
    load: async (c) => {
      loaded.push(c.name);
      clock += 10;
    },
    wait: async (ms) => {
      clock += ms;
    },
    now: () => clock,
    alive: () => loaded.length < aliveFor,
    show: (line) => lines.push(line),
  };
  return { done: runLiveStress(deps), lines, loaded, listRead: () => listRead };
}

describe("live switching run", () => {
  it.each([
    ["a refusing gate", { kind: "where-to-watch" } as Gate, LIVE_NEEDS_SOURCE],
    ["a failing gate", { kind: "error", text: "Could not reach the account" } as Gate, "Could not reach the account"],
  ])("stops at %s without reading the channel list", async (_name, gate, line) => {
    const run = stressRun(gate, ["One"]);
    await run.done;
    expect(run.lines).toEqual(["Loading channels…", line]);
    expect(run.listRead()).toBe(false);
    expect(run.loaded).toEqual([]);
  });

  it("reports an empty channel list", async () => {
    const run = stressRun({ kind: "allowed" }, []);
    await run.done;
    expect(run.lines.at(-1)).toBe("No channels to stress-test");
  });

  it("switches 20 times through the channels and averages load and wait", async () => {
    const run = stressRun({ kind: "allowed" }, ["One", "Two", "Three"]);
    await run.done;
    expect(run.loaded).toHaveLength(20);
    expect(run.loaded.slice(0, 4)).toEqual(["One", "Two", "Three", "One"]);
    expect(run.lines[1]).toBe("Switch 1/20: One");
    expect(run.lines.at(-1)).toBe("Done · avg load call 1510 ms (20 switches)");
  });

  it("reads no channel list when the screen closed while the gate answered", async () => {
    const run = stressRun({ kind: "allowed" }, ["One"], 0);
    await run.done;
    expect(run.listRead()).toBe(false);
    expect(run.loaded).toEqual([]);
  });

  it("stops when the screen closes", async () => {
    const run = stressRun({ kind: "allowed" }, ["One"], 3);
    await run.done;
    expect(run.loaded).toHaveLength(3);
    expect(run.lines.at(-1)).toBe("Switch 3/20: One");
  });
});

describe("lab stress channels", () => {
  afterEach(() => setDataMode("api"));

  it("come from the channel loader: the sample channels in mock mode, the answer's otherwise, a failure's text", async () => {
    const native = stores().native;
    native.on("live_channels", () => ({ channels: [{ id: "live:1:7", name: "One", streamId: 7, url: "http://h/7.ts" }], source: "primary:P" }));
    setDataMode("mock");
    const samples = await stressChannels();
    expect(samples.length).toBeGreaterThan(0);
    expect(native.callsOf("live_channels")).toHaveLength(0);
    setDataMode("api");
    expect((await stressChannels()).map((c) => c.name)).toEqual(["One"]);
    native.on("live_channels", () => {
      throw "Primary playlist unreachable";
    });
    await expect(stressChannels()).rejects.toBe("Primary playlist unreachable");
  });
});

// The screen over the page's one controller and a fake engine: a sample's line tells what
// happened to its load, and leaving the screen stops what it played. The controller keeps
// its engine listener: one native side for these tests.
const engineSide = new FakeBridge();
let refusal: string | null = null;
const engine = fakeEngine(engineSide, { refuse: () => refusal });
engineSide.on("prefs_get", () => null).on("cache_read", () => null).on("get_app_info", () => ({ playerHost: "in-app-hwnd" }));

let drawn: Drawn;

async function press(label: string): Promise<void> {
  const button = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === label);
  await act(async () => button?.click());
  await settle();
}

const playMp4 = () => press("MP4 H.264");

const text = () => drawn.container.textContent ?? "";

describe("the lab's samples", () => {
  beforeEach(async () => {
    vi.stubGlobal("__BRIVANTA__", engineSide);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: 640, height: 360 } as DOMRect);
    refusal = null;
    await playerController().stop();
    drawn = await draw(createElement(LabScreen));
    engineSide.calls.splice(0);
  });

  it.each([
    ["the engine refuses the load", () => (refusal = "HTTP 404"), () => {}],
    ["the stream fails to start after the load", () => {}, () => engine.failed("HTTP 404")],
  ])("%s: the error text shows", async (_, before, after) => {
    before();
    await playMp4();
    await act(async () => after());
    expect(text()).toContain("HTTP 404");
    expect(text()).not.toContain("Playing mp4H264");
    await drawn.unmount();
  });

  // No session is stored, so the switching run's play gate first asks for the status.
  let answerStatus: (status: null) => void = () => {};
  it.each([
    [
      "a sample that plays, then a switching run: the sample's line goes",
      async () => {
        await playMp4();
        await act(async () => engine.plays(1, 60));
        expect(text()).toContain("Playing mp4H264 (in-app surface)");
        await press("Switch ×20");
      },
      "Playing mp4H264",
      LIVE_NEEDS_SOURCE,
    ],
    [
      "a switching run still at its gate, then a sample: the run's line goes",
      async () => {
        await press("Switch ×20");
        expect(text()).toContain("Loading channels…");
        await playMp4();
        await act(async () => engine.plays(1, 60));
      },
      "Loading channels…",
      "Playing mp4H264 (in-app surface)",
    ],
    [
      "a switching run that ended at its gate, then a sample: the run's last line stays",
      async () => {
        await press("Switch ×20");
        answerStatus(null);
        await settle();
        await playMp4();
        await act(async () => engine.plays(1, 60));
        expect(text()).toContain("Playing mp4H264 (in-app surface)");
      },
      "Loading channels…",
      LIVE_NEEDS_SOURCE,
    ],
  ])("%s", async (_, steps, gone, shown) => {
    engineSide.on("auth_get_status", () => new Promise((resolve) => (answerStatus = resolve)));
    await steps();
    answerStatus(null);
    await settle();
    expect(text()).toContain(shown);
    expect(text()).not.toContain(gone);
    await drawn.unmount();
  });

  it("a sample that plays says so, and leaving the lab stops it", async () => {
    await playMp4();
    await act(async () => engine.plays(1, 60));
    expect(text()).toContain("Playing mp4H264 (in-app surface)");
    await drawn.unmount();
    expect(engineSide.callsOf("player_stop")).toHaveLength(1);
    expect(playerController().getState().url).toBeNull();
  });
});

describe("the lab's latency bench", () => {
  beforeEach(async () => {
    vi.stubGlobal("__BRIVANTA__", engineSide);
    drawn = await draw(createElement(LabScreen));
    engineSide.calls.splice(0);
  });

  it("runs one bench at a time: a second press while it measures starts nothing", async () => {
    const first = deferred<unknown>();
    engineSide.on("ping", () => first.promise);
    await press("Ping ×100");
    await press("Ping ×100");
    const bench = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === "Ping ×100")!;
    expect(engineSide.callsOf("ping")).toHaveLength(1);
    expect(bench.disabled).toBe(true);
    expect(text()).toContain("Measuring 100 pings…");

    engineSide.on("ping", ({ echo }) => ({ ok: true, serverTsMs: 1, echo }));
    first.resolve({ ok: true, serverTsMs: 1, echo: "sample-0" });
    await settle();
    expect(engineSide.callsOf("ping").map((c) => c.args?.echo)).toEqual(Array.from({ length: 100 }, (_, i) => `sample-${i}`));
    expect(text()).toContain("Latency bench: avg=");
    expect(bench.disabled).toBe(false);
    await drawn.unmount();
  });
});
