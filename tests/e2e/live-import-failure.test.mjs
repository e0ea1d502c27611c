// A Primary M3U playlist whose host answers "200 OK" with an HTML error page while the user
// runs "Force update", in the real window: the update fails with its sentence, and the channel
// list and Live TV keep the 60 channels imported before.

import assert from "node:assert/strict";
import { test } from "node:test";
import { waitUntil } from "./harness.mjs";
import { forceUpdate, m3uOf, startM3uWorldWithCloud } from "./live-world.mjs";


test("an error page answered during Force update fails the update and keeps the channels", async (t) => {
  const { app, cloud } = await startM3uWorldWithCloud(
    t,
    "live-error-page",
    m3uOf([["News", 30], ["Sport", 30]], (group, n) => `${group} ch ${n}`),
  );
  await forceUpdate(app, "Rules List");
  await app.waitForPageText("Update completed", 30_000);
  assert.equal((await app.invokeOk("live_channels")).channels.length, 60);

  await cloud.setIptvFile("/rules.m3u", "<!DOCTYPE html><html><body><h1>Service temporarily unavailable</h1></body></html>\n");
  await forceUpdate(app, "Rules List");
  const toasts = () => app.driver.executeScript('return [...document.querySelectorAll(".toast")].map((t) => t.textContent).join(" | ")');
  const seen = [];
  await waitUntil(
    "the update's failure toast",
    async () => {
      const text = await toasts();
      seen.push(text);
      return text.includes('Could not update "Rules List"');
    },
    30_000,
  ).catch(async (e) => {
    await app.screenshot("live-error-page-no-failure");
    throw new Error(`${e.message}; toasts seen: ${[...new Set(seen)].join(" || ")}`);
  });
  await app.screenshot("live-error-page-update-failed");
  assert.equal((await app.invokeOk("live_channels")).channels.length, 60);

  await app.click("Live");
  await app.waitForText(".live-now__name", "News ch 0", 30_000);
  await waitUntil("the Sport category listed", () =>
    app.driver.executeScript('return document.querySelector(\'.live-side [data-category="Sport"]\') !== null'),
  );
  await app.screenshot("live-error-page-channels-stay");
});
