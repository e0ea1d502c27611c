import { describe, expect, it } from "vitest";
import { bandOf, gridColumns, rowWindow, visiblePart } from "./windowing";

describe("row windows", () => {
  it.each([
    // name, rows, viewport top and bottom (px from the list's top), stride, overscan, start, end
    ["the top of 50,000 rows", 50_000, 0, 600, 45, 10, 0, 24],
    ["the middle of 50,000 rows", 50_000, 30_000 * 45, 30_000 * 45 + 600, 45, 10, 29_990, 30_024],
    ["part-way into a row", 50_000, 100 * 45 + 20, 100 * 45 + 620, 45, 10, 90, 124],
    ["the end of 50,000 rows", 50_000, 50_000 * 45 - 600, 50_000 * 45, 45, 10, 49_976, 50_000],
    ["a list shorter than its view", 5, 0, 600, 45, 10, 0, 5],
    ["a view past the list's end", 100, 200 * 45, 200 * 45 + 600, 45, 10, 100, 100],
    ["nothing in view", 50_000, 0, 0, 45, 10, 0, 10],
  ])("%s", (_name, count, top, bottom, stride, overscan, start, end) => {
    const w = rowWindow(count, stride, bandOf(top, bottom, stride), overscan);
    expect([w.start, w.end]).toEqual([start, end]);
    // The empty space and the drawn rows add up to the whole list's height.
    expect(w.before + (w.end - w.start) * stride + w.after).toBe(count * stride);
  });

  it("draws a constant number of rows whatever the length of the list", () => {
    const drawn = (count: number) => {
      const w = rowWindow(count, 45, bandOf(count * 20, count * 20 + 700, 45), 10);
      return w.end - w.start;
    };
    expect(drawn(1_000)).toBe(drawn(50_000));
    expect(drawn(50_000)).toBeLessThanOrEqual(Math.ceil(700 / 45) + 1 + 20);
  });

  it.each([
    // list top, clip top and bottom, window height → visible part of the list
    ["a list at the top of its scroller", 100, 100, 700, 800, [0, 600]],
    ["a list scrolled 5,000 px up", -4_900, 100, 700, 800, [5_000, 5_600]],
    ["a scroller reaching past the window", 100, 100, 2_000, 800, [0, 700]],
    ["a list below its scroller's view", 900, 100, 700, 800, [0, 0]],
  ])("the visible part of %s", (_name, listTop, clipTop, clipBottom, windowHeight, part) => {
    const p = visiblePart({ top: listTop }, { top: clipTop, bottom: clipBottom }, windowHeight);
    expect([p.top, p.bottom]).toEqual(part);
  });

  it.each([
    [1_000, 160, 14.4, 5],
    [1_200, 160, 14.4, 6],
    [100, 160, 14.4, 1],
    [174.4 * 3 - 14.4, 160, 14.4, 3],
  ])("a grid %s px wide of %s px cards has its columns", (width, min, gap, columns) => {
    expect(gridColumns(width, min, gap)).toBe(columns);
  });
});
