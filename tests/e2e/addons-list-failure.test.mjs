// Media sources › Add-ons in the real window while the account's synchronised add-on list
// cannot be read: the screen shows the read's failure, never the empty-list line that invites
// an install, and the packages come back with a Refresh once the list answers again.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { By, startApp } from "./harness.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";
const SYNC_LIST = "/api/v2/sync/thirdparties";
// How the program words the refusal of the list read (status, reason and the service's envelope).
const FAILURE = `HTTP 503 Service Unavailable: {"data":null,"message":"Service Unavailable","success":false}`;
const EMPTY_LINE = "No sync packages yet — install a stream add-on above.";

test("Add-ons shows the failure of an add-on list that answers 503, not an empty list", async (t) => {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    addons: [{ name: "E2E Streams", replies: {} }],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  await cloud.down(SYNC_LIST, 503);
  await app.driver.executeScript(`location.hash = "/media-sources/addons"`);
  await app.waitForPageText("Stream packages (Play)");
  assert.equal(await app.waitForText(".error-line", FAILURE), FAILURE);
  const page = await app.pageText();
  assert.equal(page.includes(EMPTY_LINE), false, page);
  assert.equal(page.includes("Loading add-ons…"), false, page);
  assert.equal((await app.driver.findElements(By.css(".error-line"))).length, 1, "the failure is shown once");
  // The screen shows the text the native list command fails with.
  assert.deepEqual(await app.invoke("thirdparties_list"), { ok: false, error: FAILURE });
  await app.screenshot("addons-list-failure");

  // The list answers again: Refresh lists the package and takes the failure away.
  await cloud.down(SYNC_LIST, 0);
  await app.click("Refresh");
  await app.waitForPageText("E2E Streams");
  assert.equal((await app.driver.findElements(By.css(".error-line"))).length, 0);
  assert.equal((await app.pageText()).includes(EMPTY_LINE), false);
  await app.screenshot("addons-list-back");
});
