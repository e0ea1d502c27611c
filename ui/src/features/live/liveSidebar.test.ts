import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { orgSetsOf } from "./liveIndex";
import { emptyOrgView, type Sidebar } from "./liveRules";
import { LiveSidebar } from "./LiveSidebar";

describe("the categories sidebar", () => {
  it("of 5,000 other categories draws the rows near the top only, and every recent and favourite row", () => {
    const other = Array.from({ length: 5_000 }, (_, i) => ({ name: `Group ${i}`, count: i }));
    const sidebar: Sidebar = { myChannels: 0, recent: [{ name: "Recent 1", count: 1 }], favorites: [{ name: "Fav 1", count: 2 }], other, ungrouped: 3, hidden: [], hiddenView: false, nothingFound: false };
    const html = renderToStaticMarkup(
      createElement(LiveSidebar, {
        sidebar, sets: orgSetsOf(emptyOrgView()), selected: null, tab: "guide", search: "", onSearch: () => undefined, onMine: () => undefined,
        onChoose: () => undefined, onFavorite: () => undefined, onHide: () => undefined, onShow: () => undefined, note: "", sourceLine: "Primary", width: 340, onCollapse: () => undefined,
      }),
    );
    const drawn = [...html.matchAll(/data-category="(Group \d+)"/g)].map((m) => m[1]);
    expect(drawn).toEqual(other.slice(0, drawn.length).map((r) => r.name));
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(60);
    expect(html).toContain('data-category="Recent 1"');
    expect(html).toContain('data-category="Fav 1"');
    expect(html).toContain('data-count="5000"');
  });
});
