// The live screen's guide in the real window against a loopback M3U list: the grid's sizes
// follow its width as the layout changes. The channel column is 200 px wide on a grid under
// 860 px and 320 px otherwise, and the timeline fills the rest of the grid (never less than
// the guide window at 4 px a minute): on entry, with the sidebar collapsed and opened again,
// with the sidebar widened and in a narrower window.

import assert from "node:assert/strict";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { waitUntil } from "./harness.mjs";
import { m3uOf, startM3uWorld } from "./live-world.mjs";

/** The grid's inner width and the drawn widths of its channel column and timeline, in pixels. */
const gridSizes = (app) =>
  app.driver.executeScript(`
    const grid = document.querySelector(".live-grid");
    const column = document.querySelector(".live-grid__head .live-grid__channel");
    const times = document.querySelector(".live-grid__times");
    if (!grid || !column || !times) return null;
    return { grid: grid.clientWidth, column: column.getBoundingClientRect().width, timeline: times.getBoundingClientRect().width };`);

/** The widths the guide's scale gives a grid `grid` pixels wide for a window of `minutes`. */
function expectedSizes(grid, minutes) {
  const column = grid < 860 ? 200 : 320;
  return { column, timeline: Math.max(Math.max(1, minutes) * 4, grid - column) };
}

/**
 * Waits until the grid is laid out by the rule for its width (`wide` tells on which side of
 * 860 px it is to be) and answers the sizes seen; on a time-out, a screenshot and the sizes.
 */
async function sizesFollow(app, what, minutes, wide) {
  let seen = null;
  try {
    return await waitUntil(
      `${what}: the guide's sizes follow the grid's width`,
      async () => {
        seen = await gridSizes(app);
        if (!seen || seen.grid >= 860 !== wide) return null;
        const want = expectedSizes(seen.grid, minutes);
        return Math.abs(seen.column - want.column) <= 0.5 && Math.abs(seen.timeline - want.timeline) <= 0.5 ? seen : null;
      },
      5_000,
    );
  } catch (e) {
    await app.screenshot(`live-guide-${what.replace(/\W+/g, "-")}`);
    const want = seen && expectedSizes(seen.grid, minutes);
    assert.fail(`${what}: the grid ${seen?.grid} px wide drew a ${seen?.column} px channel column and a ${seen?.timeline} px timeline, not ${want?.column} and ${want?.timeline} px (${e.message})`);
  }
}

test("live TV: the guide's channel column and timeline follow the grid's width", async (t) => {
  const app = await startM3uWorld(t, "live-guide", m3uOf([0, 1, 2].map((g) => [`Group ${g}`, 30]), (group, n) => `${group} channel ${n}`));

  // Entering Live tunes the first channel and shows its category's guide.
  await app.click("Live");
  await app.waitForText(".live-now__name", "Group 0 channel 0", 30_000);
  await app.waitFor(".live-grid__row");
  await waitUntil("the guide loaded", async () => !(await app.pageText()).includes("Loading EPG…"), 15_000);

  // The window the grid is drawn for: the panel's guide window, or the page's own of three
  // hours when the list has no guide.
  const answer = await app.invoke("live_epg_grid", { channelIds: ["live:m3u:0"] });
  const minutes = answer.ok && answer.value.windowEnd > answer.value.windowStart ? (answer.value.windowEnd - answer.value.windowStart) / 60 : 180;

  const entry = await sizesFollow(app, "on entry", minutes, true);

  // Collapsed, the sidebar leaves the grid most of the window.
  await app.click("Collapse channels");
  const collapsed = await sizesFollow(app, "with the sidebar collapsed", minutes, true);
  assert.ok(collapsed.grid > entry.grid + 300, `the grid grew from ${entry.grid} px to only ${collapsed.grid} px`);
  assert.equal(collapsed.timeline, collapsed.grid - 320);
  await app.screenshot("live-guide-collapsed");

  // Opened again, and widened to its most, the sidebar leaves the grid under 860 px.
  await app.click("Channels");
  const reopened = await sizesFollow(app, "with the sidebar opened again", minutes, true);
  assert.equal(reopened.grid, entry.grid);
  const splitter = await app.waitFor('[aria-label="Resize channels"]');
  for (let i = 0; i < 10; i++) await splitter.sendKeys(Key.ARROW_RIGHT);
  const widened = await sizesFollow(app, "with the sidebar widened", minutes, false);
  assert.equal(widened.column, 200);

  // A narrower window narrows the grid with it.
  await app.resize(1000, 800);
  const narrow = await sizesFollow(app, "in a window 1000 px wide", minutes, false);
  assert.ok(narrow.grid < widened.grid - 200, `the grid stayed ${narrow.grid} px wide in a narrower window`);
  await app.screenshot("live-guide-narrow");
  t.diagnostic(`window ${minutes} min; grid, column, timeline (px): ${[entry, collapsed, reopened, widened, narrow].map((s) => `${s.grid}/${s.column}/${s.timeline}`).join(", ")}`);
});
