import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GRID_RETRY_MAX_MS, GRID_RETRY_MS, GuideGridCache, gridWarning, rowIsDue, type HeldRow } from "./guideGridCache";
import type { LiveEpgGridResult } from "./live";

const answer = (ids: string[], windowStart: number, partial: boolean, message: string | null = null): LiveEpgGridResult => ({
  rows: ids.map((channelId) => ({ channelId, programs: [{ title: `On ${channelId}`, start: 0, end: 1, description: null }], now: null, next: null, available: true })),
  windowStart, windowEnd: windowStart + 10_800, partial, message,
});
const idsOf = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `live:1:${from + i}`);
/** Lets every pending answer and the steps after it run. */
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

/** A cache whose fetch records each batch and answers at once (partial for the batches `partialBatches` names). */
function recording(partialBatches: number[] = [], message: string | null = null) {
  const batches: string[][] = [];
  let running = 0;
  let overlapped = false;
  const cache = new GuideGridCache(async (batch) => {
    if (running > 0) overlapped = true;
    running++;
    batches.push(batch);
    await Promise.resolve();
    running--;
    return answer(batch, 1000 + batches.length, partialBatches.includes(batches.length), message);
  });
  return { cache, batches, overlapped: () => overlapped };
}

describe("the guide grid's rows", () => {
  it("asks for 40 channels at a time, one batch after the other, and keeps the last window", async () => {
    const { cache, batches, overlapped } = recording([2]);
    const ids = idsOf(0, 85);
    cache.want(ids);
    expect(cache.snapshot().loading).toBe(true);
    await settle();
    expect(batches.map((b) => b.length)).toEqual([40, 40, 5]);
    expect(batches[2][0]).toBe("live:1:80");
    expect(overlapped()).toBe(false);
    const grid = cache.snapshot();
    expect(grid.loading).toBe(false);
    expect(grid.rows.size).toBe(85);
    expect(grid.windowStart).toBe(1_003_000);
    expect(gridWarning(grid, ids)).toBe("Some channels have no EPG");
    // The warning belongs to the rows of the partial batch only.
    expect(gridWarning(grid, idsOf(0, 40))).toBeNull();
  });

  it("shows a partial batch's own message", async () => {
    const { cache } = recording([1], "1 channel(s) had no EPG");
    cache.want(["live:1:1"]);
    await settle();
    expect(gridWarning(cache.snapshot(), ["live:1:1"])).toBe("1 channel(s) had no EPG");
  });

  it("each Load more asks only for the rows it adds; rows held are not asked again", async () => {
    const { cache, batches } = recording();
    for (let page = 1; page <= 25; page++) {
      const before = batches.length;
      cache.want(idsOf(0, page * 40));
      await settle();
      expect(batches.length - before).toBe(1);
      expect(batches.at(-1)).toEqual(idsOf((page - 1) * 40, page * 40));
    }
    cache.want(idsOf(0, 1000));
    cache.want(idsOf(500, 600));
    await settle();
    expect(batches.length).toBe(25);
    expect(cache.snapshot().rows.get("live:1:7")?.programs[0].title).toBe("On live:1:7");
  });

  it("rows wanted again while their batch is on its way are not asked twice", async () => {
    const { cache, batches } = recording();
    cache.want(idsOf(0, 40));
    cache.want(idsOf(0, 80));
    await settle();
    expect(batches).toEqual([idsOf(0, 40), idsOf(40, 80)]);
  });

  it("a new guide asks every row again", async () => {
    const { cache, batches } = recording();
    cache.want(idsOf(0, 40));
    await settle();
    cache.reset();
    expect(cache.snapshot().rows.size).toBe(0);
    cache.want(idsOf(0, 40));
    await settle();
    expect(batches).toEqual([idsOf(0, 40), idsOf(0, 40)]);
  });

  it("rows no longer shown leave the queue before their batch is sent", async () => {
    const { cache, batches } = recording();
    cache.want(idsOf(0, 90));
    cache.want(idsOf(200, 210));
    await settle();
    expect(batches).toEqual([idsOf(0, 40), idsOf(200, 210)]);
  });

  it("a failure shows its text, and the rows it left out are asked for when next wanted", async () => {
    let fail = true;
    const batches: string[][] = [];
    const cache = new GuideGridCache(async (batch) => {
      batches.push(batch);
      if (fail) throw new Error("panel down");
      return answer(batch, 0, false);
    });
    cache.want(idsOf(0, 80));
    await settle();
    expect(cache.snapshot().error).toBe("panel down");
    expect(cache.snapshot().loading).toBe(false);
    expect(batches.length).toBe(1);
    fail = false;
    cache.want(idsOf(0, 81));
    await settle();
    expect(cache.snapshot().error).toBeNull();
    expect(cache.snapshot().rows.size).toBe(81);
  });

  it("an answer for an older guide is dropped", async () => {
    let release: (() => void) | null = null;
    const cache = new GuideGridCache(async (batch) => {
      await new Promise<void>((r) => (release = r));
      return answer(batch, 0, false);
    });
    cache.want(["live:1:1"]);
    await settle();
    cache.reset();
    release!();
    await settle();
    expect(cache.snapshot().rows.size).toBe(0);
  });
});

const T0 = Date.UTC(2025, 0, 6, 20, 0, 0);
const MIN = 60_000;

/**
 * A panel answering each batch with one programme per row over its current window; fails while
 * `failing`; while `holding`, a batch's answer waits until `release` is called.
 */
function panel() {
  const state = {
    failing: false,
    holding: false,
    release: () => undefined as void,
    title: "News",
    windowStart: T0 - 30 * MIN,
    windowEnd: T0 + 150 * MIN,
    batches: [] as string[][],
  };
  const cache = new GuideGridCache(async (batch) => {
    state.batches.push(batch);
    await (state.holding ? new Promise<void>((r) => (state.release = r)) : Promise.resolve());
    if (state.failing) throw new Error("panel down");
    return {
      rows: batch.map((channelId) => ({ channelId, programs: [{ title: state.title, start: T0 / 1000, end: T0 / 1000 + 3600, description: null }], now: null, next: null, available: true })),
      windowStart: state.windowStart / 1000,
      windowEnd: state.windowEnd / 1000,
      partial: false,
      message: null,
    };
  });
  return { state, cache };
}

/** Lets `ms` go by as the grid's clock does: a re-check every 30 s (and at the end), answers settled. */
async function passTime(cache: GuideGridCache, ms: number) {
  while (ms > 0) {
    const step = Math.min(ms, 30_000);
    await vi.advanceTimersByTimeAsync(step);
    ms -= step;
    cache.refreshDue();
    await settle();
  }
}

describe("a held guide row is asked again", () => {
  const held = (receivedAt: number, windowEnd: number): HeldRow => ({ receivedAt, windowEnd });
  it.each([
    ["a row not held", undefined, T0, true],
    ["a row just received", held(T0, T0 + 150 * MIN), T0, false],
    ["a row a second short of 10 minutes old", held(T0, T0 + 150 * MIN), T0 + 10 * MIN - 1000, false],
    ["a row 10 minutes old", held(T0, T0 + 150 * MIN), T0 + 10 * MIN, true],
    ["a row a second before its window's end is 30 minutes away", held(T0, T0 + 35 * MIN), T0 + 5 * MIN - 1000, false],
    ["a row whose window's end is 30 minutes away", held(T0, T0 + 35 * MIN), T0 + 5 * MIN, true],
    ["a row whose window already ended within 30 minutes when it came, before 10 minutes", held(T0, T0 + 20 * MIN), T0 + 9 * MIN, false],
    ["a row whose window already ended within 30 minutes when it came, after 10 minutes", held(T0, T0 + 20 * MIN), T0 + 10 * MIN, true],
  ])("%s: due %s", (_name, row, now, due) => {
    expect(rowIsDue(row, now)).toBe(due);
  });
});

describe("the guide grid over time", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("asks a drawn row again after 10 minutes and not before, keeping its object when nothing changed", async () => {
    const { state, cache } = panel();
    cache.want(idsOf(0, 3));
    await settle();
    const first = cache.snapshot().rows.get("live:1:0");
    await passTime(cache, 10 * MIN - 30_000);
    expect(state.batches.length).toBe(1);
    // Between changes the grid gets the same snapshot, so nothing draws again.
    const quiet = cache.snapshot();
    cache.refreshDue();
    expect(cache.snapshot()).toBe(quiet);

    await passTime(cache, 30_000);
    expect(state.batches).toEqual([idsOf(0, 3), idsOf(0, 3)]);
    expect(cache.snapshot().rows.get("live:1:0")).toBe(first);

    state.title = "Late news";
    await passTime(cache, 10 * MIN);
    expect(state.batches.length).toBe(3);
    expect(cache.snapshot().rows.get("live:1:0")).not.toBe(first);
    expect(cache.snapshot().rows.get("live:1:0")?.programs[0].title).toBe("Late news");
  });

  it("asks an aged row again when it is drawn again, not while it is not drawn, after the rows not held", async () => {
    const { state, cache } = panel();
    cache.want(["live:1:1"]);
    await settle();
    cache.want(["live:1:2"]);
    await settle();
    await passTime(cache, 11 * MIN);
    expect(state.batches).toEqual([["live:1:1"], ["live:1:2"], ["live:1:2"]]);
    cache.want(["live:1:1", "live:1:3"]);
    await settle();
    expect(state.batches.at(-1)).toEqual(["live:1:3", "live:1:1"]);
  });

  it("asks a row again 30 minutes before its window's end, then shows the newest window", async () => {
    const { state, cache } = panel();
    state.windowEnd = T0 + 38 * MIN;
    cache.want(idsOf(0, 2));
    await settle();
    expect(cache.snapshot().windowEnd).toBe(T0 + 38 * MIN);
    state.windowStart = T0 - 22 * MIN;
    state.windowEnd = T0 + 158 * MIN;
    await passTime(cache, 8 * MIN - 30_000);
    expect(state.batches.length).toBe(1);
    await passTime(cache, 30_000);
    expect(state.batches.length).toBe(2);
    expect(cache.snapshot().windowStart).toBe(T0 - 22 * MIN);
    expect(cache.snapshot().windowEnd).toBe(T0 + 158 * MIN);
    // The new window is far from its end: the next ask comes with the row's age, 10 minutes on.
    await passTime(cache, 10 * MIN - 30_000);
    expect(state.batches.length).toBe(2);
    await passTime(cache, 30_000);
    expect(state.batches.length).toBe(3);
  });

  it("Load more of 40 rows makes one request, before and after the held rows aged", async () => {
    const { state, cache } = panel();
    cache.want(idsOf(0, 40));
    await settle();
    await passTime(cache, 5 * MIN);
    cache.want(idsOf(0, 80));
    await settle();
    expect(state.batches).toEqual([idsOf(0, 40), idsOf(40, 80)]);
    await passTime(cache, 11 * MIN);
    const before = state.batches.length;
    cache.want(idsOf(0, 120));
    await settle();
    expect(state.batches.slice(before)).toEqual([idsOf(80, 120)]);
  });

  /** Lets time pass until the next batch is asked (up to `limit`); answers the wait seen. */
  async function nextAsk(state: ReturnType<typeof panel>["state"], cache: GuideGridCache, limit = GRID_RETRY_MAX_MS) {
    const before = state.batches.length;
    let waited = 0;
    while (state.batches.length === before && waited < limit) {
      // The failure's text stays shown while the retry waits.
      expect(cache.snapshot().error).toBe("panel down");
      await vi.advanceTimersByTimeAsync(1000);
      waited += 1000;
    }
    await settle();
    return waited;
  }

  it("asks a failed batch again after 15 s, then twice as long each time up to 5 minutes, its text shown throughout", async () => {
    const { state, cache } = panel();
    state.failing = true;
    cache.want(idsOf(0, 80));
    await settle();
    // The rows queued behind the failed batch wait with it.
    expect(state.batches).toEqual([idsOf(0, 40)]);
    expect(cache.snapshot().error).toBe("panel down");
    expect(cache.snapshot().loading).toBe(false);

    const waits: number[] = [];
    for (let i = 0; i < 7; i++) waits.push(await nextAsk(state, cache));
    expect(waits).toEqual([15_000, 30_000, 60_000, 120_000, 240_000, 300_000, 300_000]);
    expect(state.batches.every((b) => b.join() === idsOf(0, 40).join())).toBe(true);
    expect(vi.getTimerCount()).toBe(1);

    // And while the retry is on its way.
    state.holding = true;
    await nextAsk(state, cache);
    expect(cache.snapshot()).toMatchObject({ loading: true, error: "panel down" });
    state.release();
    await settle();
    expect(cache.snapshot()).toMatchObject({ loading: false, error: "panel down" });
    state.holding = false;

    // The same rows drawn again (a render) neither ask nor shorten the wait.
    cache.want(idsOf(0, 80));
    expect(await nextAsk(state, cache)).toBe(GRID_RETRY_MAX_MS);
  });

  it.each([
    [
      "a retry that succeeds",
      async (state: ReturnType<typeof panel>["state"], cache: GuideGridCache) => {
        state.failing = false;
        await nextAsk(state, cache);
        expect(cache.snapshot().error).toBeNull();
        expect(cache.snapshot().rows.size).toBe(80);
        // Drawn again later, while the panel is down once more.
        state.failing = true;
        await passTime(cache, 10 * 60_000);
      },
    ],
    [
      "other rows drawn",
      async (state: ReturnType<typeof panel>["state"], cache: GuideGridCache) => {
        const before = state.batches.length;
        cache.want(idsOf(20, 100));
        await settle();
        // The failed rows still drawn are asked at once, the text still shown.
        expect(state.batches.slice(before)).toEqual([idsOf(20, 60)]);
        expect(cache.snapshot().error).toBe("panel down");
      },
    ],
  ])("after %s the wait starts again at 15 s", async (_what, step) => {
    const { state, cache } = panel();
    state.failing = true;
    cache.want(idsOf(0, 80));
    await settle();
    for (let i = 0; i < 3; i++) await nextAsk(state, cache);
    await step(state, cache);
    expect(state.failing).toBe(true);
    expect(await nextAsk(state, cache)).toBe(GRID_RETRY_MS);
    expect(await nextAsk(state, cache)).toBe(GRID_RETRY_MS * 2);
  });

  it("a row that ages while a retry waits fails into that same retry: one wait at a time", async () => {
    const { state, cache } = panel();
    cache.want(["live:1:1"]);
    await settle();
    await vi.advanceTimersByTimeAsync(10 * MIN - 10_000);
    state.failing = true;
    cache.want(["live:1:1", "live:1:2"]);
    await settle();
    // live:1:2 failed; a retry waits until 10:05. At 10:00 live:1:1 is due and fails too.
    await passTime(cache, 10_000);
    expect(state.batches.slice(1)).toEqual([["live:1:2"], ["live:1:1"]]);
    expect(vi.getTimerCount()).toBe(1);
    await passTime(cache, 5_000);
    expect(state.batches.slice(3)).toEqual([["live:1:2", "live:1:1"]]);
    await passTime(cache, GRID_RETRY_MS - 1);
    expect(state.batches.length).toBe(4);
    expect(vi.getTimerCount()).toBe(1);
  });

  it("a new guide, or leaving the screen, ends the wait of a failed batch", async () => {
    const { state, cache } = panel();
    state.failing = true;
    cache.want(idsOf(0, 3));
    await settle();
    expect(vi.getTimerCount()).toBe(1);
    cache.reset();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(GRID_RETRY_MS * 2);
    expect(state.batches.length).toBe(1);
  });
});
