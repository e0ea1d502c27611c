// The Device Manager left while its check is slow, in the real window against the fake cloud:
// the late answer of the left screen's check neither moves the page nor enrols this computer.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { sleep, startApp } from "./harness.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";
const DEVICES = "/api/account/devices";
const LATE_MS = 3000;
// Time for the late answer to reach the page and for anything it would start to show.
const AFTER_LATE_MS = LATE_MS + 2000;

async function world(t, extra = {}) {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, displayName: "Ann", profiles: [{ id: "p-main", name: "Main", default: true }] }],
    ...extra,
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();
  return { cloud, app };
}

async function go(app, route) {
  await app.driver.executeScript(`location.hash = ${JSON.stringify(route)}`);
}

test("back from a slow Device Manager to Settings › Devices stays there", async (t) => {
  const { cloud, app } = await world(t);
  await app.signInFromStart(EMAIL, PASSWORD, "Main");
  await go(app, "/settings/devices");
  await app.waitForPageText("Open Device Manager");

  await cloud.slowNext("GET", DEVICES, LATE_MS);
  await app.click("Open Device Manager");
  await app.waitForUrl("/devices");
  await app.waitForPageText("Checking devices…");
  await app.screenshot("account-paths-device-manager-checking");
  await app.driver.navigate().back();
  await app.waitForUrl("/settings/devices");

  await sleep(AFTER_LATE_MS);
  assert.match(await app.driver.getCurrentUrl(), /#\/settings\/devices$/);
  await app.waitForPageText("Open Device Manager");
  await app.screenshot("account-paths-devices-after-late-check");
});

test("a Refresh answering after the Device Manager was left sends no enrolment", async (t) => {
  const { cloud, app } = await world(t, { registrationAddsDevice: false });
  await app.waitForUrl("/whos-watching");
  await go(app, "/login");
  await app.fill("Email", EMAIL);
  await app.fill("Password", PASSWORD);
  await app.click("Sign in");
  await app.waitForText(".error-line", "This device was not added to the account");
  // The main layout finds this computer not enrolled and opens the Device Manager, whose
  // enrolment the service does not take: the list stays with its text.
  await go(app, "/profiles");
  await app.click("Main");
  await app.waitForUrl("/devices");
  await app.waitForText(".device-manager .error-line", "This device was not added to the account");
  const enrolments = await cloud.requestCount("POST", `${DEVICES}/`);

  await cloud.slowNext("GET", DEVICES, LATE_MS);
  await app.click("Refresh");
  await go(app, "/profiles");
  await app.waitForPageText("Who's watching?");

  await sleep(AFTER_LATE_MS);
  assert.equal(await cloud.requestCount("POST", `${DEVICES}/`), enrolments);
  assert.match(await app.driver.getCurrentUrl(), /#\/profiles$/);
  await app.screenshot("account-paths-profiles-after-late-refresh");
});
