// The Device Manager in the real window against the fake cloud: left while its check is slow,
// the late answer of the left screen's check neither moves the page nor enrols this computer;
// refused by an account at its device limit, it lists the account's devices so that one can
// be removed, and this computer is then enrolled and the screen leaves; when one removal is
// not enough, the list after it shows the devices that are left.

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

async function world(t, extra = {}, account = {}) {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, displayName: "Ann", profiles: [{ id: "p-main", name: "Main", default: true }], ...account }],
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
  // The sign-in is stored though the service did not take this computer: on to the profile
  // choice. The main layout finds this computer not enrolled and opens the Device Manager,
  // whose enrolment the service does not take: the list stays with its text.
  await app.waitForUrl("/profiles");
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

// The account already holds its one allowed device: the service refuses this computer.
const TV = {
  device_id: "tv-living-room",
  deviceInformation: { deviceName: "Living Room TV", deviceOs: "Android TV" },
  last_login: "2026-01-02T20:15:00Z",
  ip: "192.0.2.7",
};
const TABLET = {
  device_id: "tablet-kitchen",
  deviceInformation: { deviceName: "Kitchen Tablet", deviceOs: "iPadOS" },
  last_login: "2026-01-03T08:00:00Z",
  ip: "192.0.2.8",
};
const REFUSED = "Could not register this device (HTTP 403 Forbidden)";

/**
 * Signs in to the account at its device limit: the sign-in went through although the account
 * refused this computer, so the profile choice follows, and the profile opens the Device Manager.
 */
async function refusedAtDeviceLimit(t, devices = [TV]) {
  const { cloud, app } = await world(t, { deviceLimit: 1 }, { devices });
  await app.waitForUrl("/whos-watching");
  await go(app, "/login");
  await app.fill("Email", EMAIL);
  await app.fill("Password", PASSWORD);
  await app.click("Sign in");
  await app.waitForUrl("/profiles");
  await app.click("Main");
  await app.waitForUrl("/devices");
  // The refusal, and under it the account's devices with "Remove" to free a place.
  await app.waitForText(".device-manager .error-line", REFUSED);
  await app.waitForText(".device-manager .device-row__name", "Living Room TV");
  assert.equal(await app.textOf(".device-manager .device-row__meta"), "Android TV · 192.0.2.7 · 2026-01-02T20:15:00Z");
  assert.equal(await (await app.control("Remove")).isEnabled(), true);
  return { cloud, app };
}

/** This computer's id as the session status reports it, and whether the account lists it alone. */
async function enrolledAlone(cloud, app) {
  const status = await app.invokeOk("auth_get_status", {});
  const devices = (await cloud.account(EMAIL)).devices.map((d) => d.device_id);
  return devices.length === 1 && devices[0] === status.deviceId;
}

test("refused at the device limit, the Device Manager lists the other device; removing it enrols this computer and leaves", async (t) => {
  const { cloud, app } = await refusedAtDeviceLimit(t);
  await app.screenshot("account-paths-device-limit-list");
  // The removal registers this computer again, which the freed place lets through.
  await app.click("Remove");
  await app.waitForUrl(/#\/$/);
  assert.equal(await enrolledAlone(cloud, app), true);
  await app.waitForText(".profile-chip__name", "Main");
  await app.screenshot("account-paths-device-limit-removed");
});

test("with two other devices over a limit of one, the first removal still fails; the list shows what is left and the second removal enrols", async (t) => {
  const { cloud, app } = await refusedAtDeviceLimit(t, [TV, TABLET]);
  const names = () =>
    app.driver.executeScript(
      'return [...document.querySelectorAll(".device-manager .device-row__name")].map((e) => e.textContent)',
    );
  assert.deepEqual(await names(), ["Living Room TV", "Kitchen Tablet"]);
  // The TV is deleted, but the tablet still fills the one place: the enrolment is refused.
  await app.click("Remove");
  await app.driver.wait(async () => JSON.stringify(await names()) === '["Kitchen Tablet"]', 10_000, "the list still shows the removed TV");
  assert.equal(await app.textOf(".device-manager .error-line"), REFUSED);
  assert.deepEqual((await cloud.account(EMAIL)).devices.map((d) => d.device_id), ["tablet-kitchen"]);
  await app.screenshot("account-paths-device-limit-one-left");
  await app.click("Remove");
  await app.waitForUrl(/#\/$/);
  assert.equal(await enrolledAlone(cloud, app), true);
});

test("refused at the device limit, a Refresh after the other device was removed elsewhere enrols this computer and leaves", async (t) => {
  const { cloud, app } = await refusedAtDeviceLimit(t);
  await cloud.forgetDevices(EMAIL);
  await app.click("Refresh");
  await app.waitForUrl(/#\/$/);
  assert.equal(await enrolledAlone(cloud, app), true);
});
