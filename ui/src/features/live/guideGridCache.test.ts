import { describe, expect, it } from "vitest";
import { GuideGridCache, gridWarning } from "./guideGridCache";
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
    cache.want(idsOf(0, 80));
    await settle();
    expect(cache.snapshot().error).toBeNull();
    expect(cache.snapshot().rows.size).toBe(80);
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
