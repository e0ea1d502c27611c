// A hidden category in the real window against a loopback M3U list of 120 channels in 6 groups:
// chosen from the sidebar's Hidden section it lists its channels, and a channel of it tuned by
// the address is listed beside the player, while the other categories keep leaving them out.

import assert from "node:assert/strict";
import { test } from "node:test";
import { By, waitUntil } from "./harness.mjs";
import { m3uOf, startM3uWorld } from "./live-world.mjs";

/** Six groups of 20 ("Group 01" … "Group 06"); channel i is "live:m3u:i". */
const SIX_GROUPS = Array.from({ length: 6 }, (_, g) => [`Group ${String(g + 1).padStart(2, "0")}`, 20]);
const ids = (from, count) => Array.from({ length: count }, (_, i) => `live:m3u:${from + i}`);

/**
 * What the guide lists: the number of rows it shows (`data-shown-rows`; it draws only those in
 * view), the channel ids of the drawn rows in order, and the playing one.
 */
const guideRows = (app) =>
  app.driver.executeScript(`
    const rows = [...document.querySelectorAll(".live-grid__row[data-channel-row]")].map((r) => r.dataset.channelRow);
    const playing = document.querySelector(".live-grid__row--playing")?.dataset.channelRow ?? null;
    const shown = document.querySelector("[data-testid=guide-grid]")?.getAttribute("data-shown-rows") ?? null;
    return { shown: shown === null ? 0 : Number(shown), rows, playing, empty: document.body.textContent.includes("No channels found") };`);

/** The guide shows as many rows as `expected` holds and the drawn ones are a run of it, in order. */
const lists = (seen, expected) => {
  const from = expected.indexOf(seen.rows[0]);
  return seen.shown === expected.length && seen.rows.length > 0 && from >= 0 && seen.rows.every((id, i) => expected[from + i] === id);
};

/** Waits until the guide lists `expected` (and, when given, plays `playing` with its row drawn). */
async function waitForRows(app, what, expected, playing) {
  let last = null;
  await waitUntil(
    what,
    async () => {
      last = await guideRows(app);
      return lists(last, expected) && (playing === undefined || last.playing === playing);
    },
    10_000,
  ).catch(async (e) => {
    console.log(what, JSON.stringify(last));
    await app.screenshot(`live-hidden-${what.replace(/\W+/g, "-")}`);
    throw e;
  });
}

test("live TV: a hidden category chosen in the Hidden section lists its channels, and a channel of it tuned by the address is listed beside the player", async (t) => {
  const app = await startM3uWorld(t, "live-hidden-category", m3uOf(SIX_GROUPS, (group, n) => `${group} ch ${String(n).padStart(2, "0")}`));
  await app.click("Live");
  await app.waitForText(".live-now__name", "Group 01 ch 00", 30_000);
  await waitForRows(app, "Group 01 listed", ids(0, 20));

  // Hiding Group 02 opens the hidden view; its row then stands in the Hidden section alone.
  await app.click("Hide Group 02");
  const hiddenRow = '.live-side [data-view="hidden"] + ul [data-category="Group 02"] .live-cat__name';
  await (await app.waitFor(hiddenRow)).click();
  await app.waitFor('.live-side .live-cat--on[data-category="Group 02"]');
  await waitForRows(app, "Group 02 chosen in the Hidden section", ids(20, 20));
  assert.equal((await guideRows(app)).empty, false);
  await app.screenshot("live-hidden-category-chosen");

  // The other categories still leave its channels out.
  await (await app.driver.findElement(By.css('.live-side [data-category="Group 01"] .live-cat__name'))).click();
  await waitForRows(app, "Group 01 again", ids(0, 20));
  await (await app.driver.findElement(By.css('input[aria-label="Search channels"]'))).sendKeys("Group 02");
  await waitUntil("nothing of Group 02 under Group 01", async () => (await guideRows(app)).empty, 5_000);

  // A channel of the hidden category named in the address plays and is listed with its group.
  await app.driver.executeScript(`location.hash = "#/live?channel=" + encodeURIComponent("live:m3u:25")`);
  await app.waitForText(".live-now__name", "Group 02 ch 05", 30_000);
  await waitForRows(app, "the tuned channel listed beside the player", ids(20, 20), "live:m3u:25");
  await app.screenshot("live-hidden-category-tuned");
});
