// @vitest-environment happy-dom
import { emptyGuideGrid } from "./guideFixtures";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { draw, settle as settleDrawn } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import type { Band } from "../../shared/windowing";
import type { LiveChannel } from "./channelList";
import { GRID_ROW_MAX_AGE_MS, GuideGridCache } from "./guideGridCache";
import { drawnGuideRows, GUIDE_ROW_HEIGHT } from "./guideWindow";
import { GuideRows, LiveGuide, type GuideActions } from "./LiveGuide";
import { orgSetsOf } from "./liveIndex";
import { drawnRows, emptyOrgView, gridScale, PAGE_ROWS } from "./liveRules";

const COUNT = 50_000;
const channels: LiveChannel[] = Array.from({ length: COUNT }, (_, i) => ({ id: `live:1:${i}`, name: `Channel ${i}`, streamId: i, url: `http://h/${i}.ts`, group: "All" }));
const actions: GuideActions = { tune: () => undefined, toggleFavorite: () => undefined, hide: () => undefined, show: () => undefined };
const sets = orgSetsOf({ ...emptyOrgView(), favoriteChannelIds: ["live:1:30001"], hiddenChannelIds: ["live:1:30002"] });

/** The guide of the "All" category listing `list`, playing `playingId`. */
function guide(list: readonly LiveChannel[], playingId: string | null) {
  return createElement(LiveGuide, {
    tab: "guide",
    onTab: () => undefined,
    channels: list,
    sets,
    playingId,
    search: "",
    onClearSearch: () => undefined,
    order: "source",
    onToggleOrder: () => undefined,
    category: "All",
    addMode: false,
    onAddMode: () => undefined,
    onAddSelected: () => undefined,
    token: 0,
    kids: false,
    focusToken: 0,
    settling: false,
    actions,
  });
}

/** The row ids the markup draws, in order. */
const drawnIds = (html: string) => [...html.matchAll(/data-channel-row="([^"]+)"/g)].map((m) => m[1]);

/** The markup of the guide's rows scrolled to `firstRow`, and the ids the guide asks for then. */
function rowsAt(firstRow: number, viewRows: number): { html: string; asked: readonly string[] } {
  const drawn = drawnGuideRows(channels, COUNT, { first: firstRow, last: firstRow + viewRows });
  const html = renderToStaticMarkup(
    createElement(GuideRows, {
      count: COUNT,
      drawn,
      grid: { rows: new Map(), loading: false },
      sets,
      playingId: null,
      scale: gridScale(0, 10_800_000, 1200),
      now: 0,
      nowX: 0,
      kids: false,
      addMode: false,
      selected: [],
      onSelected: () => undefined,
      actions,
    }),
  );
  return { html, asked: drawn.ids };
}

describe("the guide's windowed rows", () => {
  it("of 50,000 rows draws only those in view and ten on each side, with space for the rest", () => {
    const { html, asked } = rowsAt(0, 14);
    expect(drawnIds(html)).toEqual(channels.slice(0, 24).map((c) => c.id));
    expect(asked).toEqual(drawnIds(html));
    expect(html).toContain(`data-count="${COUNT}"`);
    expect(html).toContain(`padding-bottom:${(COUNT - 24) * GUIDE_ROW_HEIGHT}px`);
  });

  it("scrolled to row 30,000 draws the rows around it, with their stars and hide buttons", () => {
    const { html, asked } = rowsAt(30_000, 14);
    expect(drawnIds(html)).toEqual(channels.slice(29_990, 30_024).map((c) => c.id));
    expect(asked).toEqual(drawnIds(html));
    expect(html).toContain(`padding-top:${29_990 * GUIDE_ROW_HEIGHT}px`);
    expect(html).toContain('data-index="29990"');
    expect(html).toContain('aria-label="Unfavorite Channel 30001"');
    expect(html).toContain('aria-label="Show Channel 30002"');
  });

  it("scrolled to the end draws the last rows", () => {
    expect(drawnIds(rowsAt(COUNT - 14, 14).html)).toEqual(channels.slice(COUNT - 24).map((c) => c.id));
  });

  it("a guide of 50,000 channels playing the 30,000th draws a window of rows, not all rows up to it", () => {
    const html = renderToStaticMarkup(guide(channels, "live:1:30000"));
    // The rows reach the playing channel, and "Load more" counts from there.
    expect(html).toContain('data-count="30001"');
    expect(html).toContain(`Load more · ${COUNT - 30_001} left`);
    expect(drawnIds(html).length).toBeLessThan(60);
  });
});

/** A cache whose fetch records the ids of each batch and answers at once. */
function recordingCache() {
  const asked: string[] = [];
  const cache = new GuideGridCache(async (batch) => {
    asked.push(...batch);
    return { rows: [], windowStart: 0, windowEnd: 10_800, partial: false, message: null };
  });
  return { cache, asked };
}

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
const range = (from: number, to: number) => channels.slice(from, to).map((c) => c.id);
const view = (first: number): Band => ({ first, last: first + 14 });

describe("the guide asks for the rows it draws", () => {
  // The playing channel is the 30,001st: the rows paged in reach it.
  const count = drawnRows(COUNT, PAGE_ROWS, 30_000);
  const want = (cache: GuideGridCache, band: Band) => cache.want(drawnGuideRows(channels, count, band).ids);

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("entering asks for the rows in view and the margin, not every row paged in", async () => {
    const { cache, asked } = recordingCache();
    want(cache, view(0));
    await settle();
    // Brought to the playing row.
    want(cache, view(29_993));
    await settle();
    expect(asked).toEqual([...range(0, 24), ...range(29_983, 30_001)]);
  });

  it.each([
    ["down, one row at a time", Array.from({ length: 100 }, (_, i) => i)],
    ["down and back up", [...Array.from({ length: 60 }, (_, i) => i), ...Array.from({ length: 60 }, (_, i) => 59 - i)]],
    ["in jumps past the rows between", [0, 500, 29_993, 500, 0]],
  ])("scrolling %s asks for each row once, as it comes into view", async (_how, firsts) => {
    const { cache, asked } = recordingCache();
    const seen = new Set<string>();
    for (const first of firsts) {
      const ids = drawnGuideRows(channels, count, view(first)).ids;
      ids.forEach((id) => seen.add(id));
      cache.want(ids);
      await settle();
    }
    expect([...asked].sort()).toEqual([...seen].sort());
  });

  it("ageing asks again for the rows drawn, and for the others when they are drawn again", async () => {
    const { cache, asked } = recordingCache();
    want(cache, view(0));
    await settle();
    want(cache, view(1000));
    await settle();
    asked.length = 0;
    vi.advanceTimersByTime(GRID_ROW_MAX_AGE_MS);
    cache.refreshDue();
    await settle();
    expect(asked).toEqual(range(990, 1024));
    asked.length = 0;
    want(cache, view(0));
    await settle();
    expect(asked).toEqual(range(0, 24));
  });
});

describe("the drawn guide", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("asks the native side for the programmes of the rows it draws, not of every row paged in", async () => {
    const native = new FakeBridge();
    native.on("live_epg_grid", emptyGuideGrid);
    vi.stubGlobal("__BRIVANTA__", native);
    // A list of 300 is paged in whole.
    const list = channels.slice(0, 300);
    const drawn = await draw(guide(list, null));
    await settleDrawn(10);
    const rows = [...drawn.container.querySelectorAll("[data-channel-row]")].map((el) => el.getAttribute("data-channel-row"));
    const asked = native.callsOf("live_epg_grid").flatMap((c) => c.args?.channelIds as string[]);
    expect(drawn.container.querySelector(".live-grid__rows")?.getAttribute("data-count")).toBe("300");
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.length).toBeLessThan(60);
    expect(asked).toEqual(rows);
    await drawn.unmount();
  });
});
