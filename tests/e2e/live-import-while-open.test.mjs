// Live TV opened while the Primary playlist's first import still prepares its channels, in the
// real window against a loopback M3U list answered late: the screen says the channels are being
// prepared, and once the import brings them it plays the first channel by itself and lists its
// category, as an entry whose first list has channels does.

import assert from "node:assert/strict";
import { test } from "node:test";
import { waitUntil } from "./harness.mjs";
import { forceUpdate, m3uOf, startM3uWorldWithCloud } from "./live-world.mjs";

test("live TV: opened while the first import prepares the channels, it plays the first channel once they are ready", async (t) => {
  // Every download of the list takes 8 s: the one Home starts and the import's.
  const m3u = m3uOf([["Group 01", 5], ["Group 02", 5]], (group, n) => `${group} ch ${n}`);
  const { app } = await startM3uWorldWithCloud(t, "live-import-open", m3u, { delayMs: 8000 });

  await forceUpdate(app, "Rules List");

  await app.click("Live");
  await app.waitForPageText("Preparing channels.", 8000);
  await app.screenshot("live-import-open-preparing");

  await app.waitForText(".live-now__name", "Group 01 ch 0", 40_000);
  const rows = await waitUntil("Group 01 listed", async () => {
    const ids = await app.driver.executeScript('return [...document.querySelectorAll(".live-grid__row[data-channel-row]")].map((r) => r.dataset.channelRow)');
    return ids.length === 5 ? ids : null;
  });
  assert.deepEqual(rows, [0, 1, 2, 3, 4].map((i) => `live:m3u:${i}`));
  await app.screenshot("live-import-open-playing");
});
