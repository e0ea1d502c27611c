import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { LiveChannel } from "./channelList";
import { GuideRows, GUIDE_ROW_HEIGHT, LiveGuide, type GuideActions } from "./LiveGuide";
import { orgSetsOf } from "./liveIndex";
import { emptyOrgView, gridScale } from "./liveRules";

const COUNT = 50_000;
const channels: LiveChannel[] = Array.from({ length: COUNT }, (_, i) => ({ id: `live:1:${i}`, name: `Channel ${i}`, streamId: i, url: `http://h/${i}.ts`, group: "All" }));
const actions: GuideActions = { tune: () => undefined, toggleFavorite: () => undefined, hide: () => undefined, show: () => undefined };
const sets = orgSetsOf({ ...emptyOrgView(), favoriteChannelIds: ["live:1:30001"], hiddenChannelIds: ["live:1:30002"] });

/** The row ids the markup draws, in order. */
const drawnIds = (html: string) => [...html.matchAll(/data-channel-row="([^"]+)"/g)].map((m) => m[1]);

function rowsAt(firstRow: number, viewRows: number): string {
  return renderToStaticMarkup(
    createElement(GuideRows, {
      channels,
      band: { first: firstRow, last: firstRow + viewRows },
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
}

describe("the guide's windowed rows", () => {
  it("of 50,000 rows draws only those in view and ten on each side, with space for the rest", () => {
    const html = rowsAt(0, 14);
    expect(drawnIds(html)).toEqual(channels.slice(0, 24).map((c) => c.id));
    expect(html).toContain(`data-count="${COUNT}"`);
    expect(html).toContain(`padding-bottom:${(COUNT - 24) * GUIDE_ROW_HEIGHT}px`);
  });

  it("scrolled to row 30,000 draws the rows around it, with their stars and hide buttons", () => {
    const html = rowsAt(30_000, 14);
    expect(drawnIds(html)).toEqual(channels.slice(29_990, 30_024).map((c) => c.id));
    expect(html).toContain(`padding-top:${29_990 * GUIDE_ROW_HEIGHT}px`);
    expect(html).toContain('data-index="29990"');
    expect(html).toContain('aria-label="Unfavorite Channel 30001"');
    expect(html).toContain('aria-label="Show Channel 30002"');
  });

  it("scrolled to the end draws the last rows", () => {
    expect(drawnIds(rowsAt(COUNT - 14, 14))).toEqual(channels.slice(COUNT - 24).map((c) => c.id));
  });

  it("a guide of 50,000 channels playing the 30,000th draws a window of rows, not all rows up to it", () => {
    const html = renderToStaticMarkup(
      createElement(LiveGuide, {
        tab: "guide",
        onTab: () => undefined,
        channels,
        sets,
        playingId: "live:1:30000",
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
      }),
    );
    // The rows reach the playing channel, and "Load more" counts from there.
    expect(html).toContain('data-count="30001"');
    expect(html).toContain(`Load more · ${COUNT - 30_001} left`);
    expect(drawnIds(html).length).toBeLessThan(60);
  });
});
