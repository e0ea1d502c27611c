import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { WindowedGrid } from "./WindowedGrid";

describe("the windowed card grid", () => {
  it("of 50,000 titles draws the first rows only, each card with its place, and the grid's length", () => {
    const items = Array.from({ length: 50_000 }, (_, i) => ({ id: `t${i}`, name: `Title ${i}` }));
    const html = renderToStaticMarkup(
      createElement(WindowedGrid<{ id: string; name: string }>, {
        items,
        keyOf: (item) => item.id,
        render: (item) => createElement("article", { className: "poster-card" }, item.name),
      }),
    );
    const places = [...html.matchAll(/data-index="(\d+)"/g)].map((m) => Number(m[1]));
    expect(places.length).toBeGreaterThan(0);
    expect(places.length).toBeLessThan(20);
    expect(places).toEqual(places.map((_, i) => i));
    expect(html).toContain('data-count="50000"');
    expect(html).toMatch(/padding-bottom:\d{6,}px/);
  });
});
