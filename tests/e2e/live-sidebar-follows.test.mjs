// The live screen's sidebar in the real window against a loopback M3U list whose channels all
// have a group: the Ungrouped entry shows with its count of 0 (and goes while a search is
// typed), and the Hidden heading comes as soon as a channel is hidden and goes once it is shown
// again.

import assert from "node:assert/strict";
import { test } from "node:test";
import { By, waitUntil } from "./harness.mjs";
import { m3uOf, startM3uWorld } from "./live-world.mjs";

const entryText = (app, css) =>
  app.driver.executeScript("const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, ' ').trim() : null;", css);
const UNGROUPED = '.live-side [data-view="ungrouped"]';
const HIDDEN = '.live-side [data-view="hidden"]';

test("live TV: the sidebar lists Ungrouped at 0 and follows hiding and showing a channel at once", async (t) => {
  const m3u = m3uOf([["News", 3], ["Sport", 3]], (group, n) => `${group} ch ${n}`);
  const app = await startM3uWorld(t, "live-sidebar-follows", m3u);
  await app.click("Live");
  await app.waitForText(".live-now__name", "News ch 0", 30_000);
  assert.equal(await waitUntil("the Ungrouped entry", async () => await entryText(app, UNGROUPED), 5_000), "Ungrouped0");
  assert.equal(await entryText(app, HIDDEN), null);

  await app.click("Hide News ch 1");
  await app.waitFor(HIDDEN, 3_000);
  await app.screenshot("live-sidebar-hidden-channel");
  await app.click("Hidden");
  await app.click("Show News ch 1");
  await waitUntil("the Hidden heading gone", async () => (await entryText(app, HIDDEN)) === null, 3_000);

  await (await app.driver.findElement(By.css('input[aria-label="Search channels"]'))).sendKeys("sport");
  await waitUntil("the Ungrouped entry gone while searching", async () => (await entryText(app, UNGROUPED)) === null, 3_000);
  await app.screenshot("live-sidebar-search");
});
