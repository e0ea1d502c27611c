// The where-to-watch page of the sources screen in the real window: an account without any
// playlist, add-on or resolver is shown where to watch, and "Add a Media Source" lands on the
// Media Sources screen in one step, with the sources page one Back away.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";
const SOURCES = "/sources/tmdb%3Amovie%3A278?season=1&episode=1";

test("where to watch: Add a Media Source reaches Media Sources from the sources page", async (t) => {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  await app.driver.executeScript(`location.hash = ${JSON.stringify(SOURCES)}`);
  await app.waitForPageText("Add a Debrid resolver, add-on, or playlist to play it here.");
  await app.screenshot("where-to-watch-page");

  await app.click("Add a Media Source");
  await app.waitForUrl("/media-sources");
  await app.settle();
  assert.match(await app.driver.getCurrentUrl(), /#\/media-sources$/);
  await app.screenshot("where-to-watch-media-sources");

  await app.driver.navigate().back();
  await app.waitForUrl(SOURCES);
});
