// The sign-in, profile and guest screens in the real window against the fake cloud service:
// every action goes through the page, the bridge and the native account commands.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { By, startApp } from "./harness.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

function seed(extra = {}) {
  return {
    accounts: [
      {
        email: EMAIL,
        password: PASSWORD,
        displayName: "Ann",
        profiles: [
          { id: "p-main", name: "Main", default: true, avatar: "203" },
          { id: "p-kids", name: "Kids", kid: true, pin: "1234" },
        ],
      },
    ],
    ...extra,
  };
}

async function openApp(t, cloud) {
  const app = await startApp({ name: t.name, env: cloud ? cloud.env : {} });
  t.after(() => app.close());
  await app.waitForReady();
  return app;
}

async function withCloud(t, extra) {
  const cloud = await startFakeCloud(seed(extra));
  t.after(() => cloud.stop());
  return cloud;
}

/** Signs in through the form and lands on the account profile choice. */
async function signIn(app) {
  await app.driver.get(await hashUrl(app, "/login"));
  await app.fill("Email", EMAIL);
  await app.fill("Password", PASSWORD);
  await app.click("Sign in");
  await app.waitForUrl("/profiles");
  await app.waitForPageText("Signed in as ann@example.com");
}

async function hashUrl(app, route) {
  const url = await app.driver.getCurrentUrl();
  return `${url.split("#")[0]}#${route}`;
}

async function go(app, route) {
  await app.driver.executeScript(`location.hash = ${JSON.stringify(route)}`);
}

test("sign-in: the native refusal is shown, then a PIN profile is chosen", async (t) => {
  const cloud = await withCloud(t);
  const app = await openApp(t, cloud);

  await app.waitForUrl("/whos-watching");
  await app.click("Sign in");
  await app.waitForUrl("/login");
  await app.waitForPageText("Use your Brivanta account.");
  await app.screenshot("account-sign-in");

  // A wrong password: the screen shows exactly the text the native command fails with.
  const refusal = await app.invoke("auth_login", { email: EMAIL, password: "wrong" });
  assert.equal(refusal.ok, false);
  await app.fill("Email", EMAIL);
  await app.fill("Password", "wrong");
  await app.click("Sign in");
  assert.equal(await app.waitForText(".error-line", refusal.error), refusal.error);
  assert.match(await app.driver.getCurrentUrl(), /#\/login$/);
  await app.screenshot("account-sign-in-refused");

  await app.fill("Password", PASSWORD);
  await app.click("Sign in");
  await app.waitForUrl("/profiles");
  await app.waitForPageText("Who's watching?");
  await app.waitForPageText("Signed in as ann@example.com");
  await app.screenshot("account-profiles");

  // The protected profile asks for its PIN; a wrong one is refused inside the dialog.
  await app.click("Kids, Kids, PIN required");
  await app.waitFor('[role=dialog][aria-label="PIN for Kids"]');
  const title = await app.driver.findElement(By.css('[role=dialog] .modal__title'));
  assert.equal(await title.isDisplayed(), true, "the PIN dialog shows its title");
  assert.equal(await title.getText(), "PIN for Kids");
  const pin = await app.field("Enter PIN");
  await pin.sendKeys("12a3");
  assert.equal(await pin.getAttribute("value"), "123", "letters are refused");
  assert.equal(await (await app.control("Continue")).isEnabled(), false, "three digits cannot be sent");
  await pin.sendKeys("9");
  await app.click("Continue");
  const wrongPin = await app.waitForText(".profile-dialog .error-line", (t) => t.length > 0);
  assert.match(await app.driver.getCurrentUrl(), /#\/profiles$/);
  await app.screenshot("account-pin-refused");

  await app.fill("Enter PIN", "1234");
  assert.equal(await app.textOf(".profile-dialog").then((t) => t.includes(wrongPin)), false, "typing hides the error");
  await app.screenshot("account-pin");
  await app.click("Continue");
  await app.waitForUrl(/#\/$/);
  await app.waitForText(".profile-chip__name", "Kids");
  await app.waitFor('[data-screen="home"]');
  const status = await app.invoke("auth_get_status", {});
  assert.equal(status.value.profileId, "p-kids");
  await app.screenshot("account-home");
});

test("registration refuses different passwords without asking the service", async (t) => {
  const cloud = await withCloud(t);
  const app = await openApp(t, cloud);
  await app.waitForUrl("/whos-watching");
  await app.click("Create account");
  await app.waitForUrl("/register");
  await app.fill("Email", "new@example.com");
  await app.fill("Password", "one password");
  await app.fill("Confirm password", "another one");
  await app.click("Create account");
  await app.waitForText(".error-line", "Passwords do not match");
  assert.deepEqual(await cloud.account("new@example.com"), {});
  await app.screenshot("account-register");

  await app.fill("Confirm password", "one password");
  await app.click("Create account");
  await app.waitForUrl("/profiles");
  await app.waitForPageText("Signed in as new@example.com");
  assert.equal((await cloud.account("new@example.com")).email, "new@example.com");
});

test("profile management: create with a PIN, rename, remove and set the PIN, delete, sign out", async (t) => {
  const cloud = await withCloud(t);
  const app = await openApp(t, cloud);
  await app.waitForUrl("/whos-watching");
  await signIn(app);
  await app.click("Main");
  await app.waitForUrl(/#\/$/);
  await app.waitForText(".profile-chip__name", "Main");

  await go(app, "/settings/profiles");
  await app.waitForPageText("Profiles");
  await app.control("Main, Current");
  // The badge sits apart from the avatar, never over it.
  const overlap = await app.driver.executeScript(`
    const tile = document.querySelector(".profile-tile--current");
    const a = tile.querySelector(".profile-tile__mark").getBoundingClientRect();
    const b = tile.querySelector(".profile-tile__current").getBoundingClientRect();
    return !(b.top >= a.bottom || b.bottom <= a.top || b.left >= a.right || b.right <= a.left);`);
  assert.equal(overlap, false, "the Current badge overlaps the avatar");
  await app.screenshot("profiles-manage");

  const profileNamed = async (name) => (await cloud.account(EMAIL)).profiles.find((p) => p.name === name);
  const note = (text) => app.waitForText(".profile-management .notice-line", text);

  // Create, with a PIN.
  await app.click("Add profile");
  await app.waitForPageText("Create profile");
  await app.fill("Profile name", "Teen");
  await app.click("Profile PIN");
  await app.fill("New PIN", "4321");
  await app.fill("Confirm PIN", "4329");
  await app.waitForPageText("PIN does not match");
  assert.equal(await (await app.control("Save")).isEnabled(), false);
  await app.fill("Confirm PIN", "4321");
  await app.screenshot("profiles-create");
  await app.click("Save");
  await note("Created Teen");
  assert.equal((await profileNamed("Teen"))?.pin, "4321");

  // Rename the protected profile: its current PIN is needed.
  await app.click("Manage");
  await app.click("Edit Teen, PIN required");
  await app.waitForPageText("Edit profile");
  await app.fill("Profile name", "Teenager");
  assert.equal(await (await app.control("Save")).isEnabled(), false, "renaming a protected profile needs its PIN");
  await app.fill("Current PIN", "4321");
  await app.screenshot("profiles-edit");
  await app.click("Save");
  await note("Saved Teenager");
  assert.equal((await profileNamed("Teenager"))?.pin, "4321");

  // Remove the PIN.
  await app.click("Edit Teenager, PIN required");
  await app.click("Remove PIN");
  await app.waitForPageText("The PIN is removed when you save.");
  await app.fill("Current PIN", "4321");
  await app.click("Save");
  await note("PIN removed from Teenager");
  assert.equal((await profileNamed("Teenager"))?.pin, null);

  // Set a PIN again.
  await app.click("Edit Teenager");
  await app.click("Profile PIN");
  await app.fill("New PIN", "2468");
  await app.fill("Confirm PIN", "2468");
  await app.click("Save");
  await note("PIN saved for Teenager");
  assert.equal((await profileNamed("Teenager"))?.pin, "2468");

  // Delete it: the confirmation asks for the PIN.
  await app.click("Edit Teenager, PIN required");
  await app.click("Delete profile");
  await app.waitForPageText("Delete Teenager?");
  assert.equal(await (await app.control("Delete")).isEnabled(), false);
  await app.fill("PIN", "2468");
  await app.screenshot("profiles-delete");
  await app.click("Delete");
  await note("Deleted Teenager");
  assert.equal(await profileNamed("Teenager"), undefined);
  assert.deepEqual((await cloud.account(EMAIL)).profiles.map((p) => p.name), ["Main", "Kids"]);

  await app.click("Done");
  await app.click("Sign out");
  await app.waitForUrl("/whos-watching");
  const status = await app.invoke("auth_get_status", {});
  assert.equal(status.value.signedIn, false);
});

test("a guest profile is chosen without an account; account screens stay gated", async (t) => {
  const app = await openApp(t);
  await app.waitForUrl("/whos-watching");
  await app.waitForPageText("Choose a profile on this device.");
  await app.screenshot("guest-whos-watching");
  await app.click("Main");
  await app.waitForUrl(/#\/$/);
  await app.waitForText(".profile-chip__name", "Main");
  await app.waitFor('[data-screen="home"]');
  const status = await app.invoke("auth_get_status", {});
  assert.deepEqual([status.value.sessionKind, status.value.profileId], ["guest", "guest_main"]);
  await app.screenshot("guest-home");

  // Redirects of the route table, behind the profile guard.
  for (const [route, target] of [
    ["/discover", "/discover/movie"],
    ["/settings/debrid", "/media-sources/resolvers"],
    ["/settings/media-sources/addons", "/media-sources"],
    ["/no/such/route", "/"],
  ]) {
    await go(app, route);
    await app.waitForUrl(target === "/" ? /#\/$/ : target);
  }
  await go(app, "/settings");
  await app.waitForText(".settings-page h1", "Settings");

  // Account-only screens show the gate; its Close goes back to the last browse route.
  await go(app, "/settings/profiles");
  await app.waitForPageText("Sign in to use Media Sources, playback, Live TV, and device management.");
  await app.screenshot("guest-account-required");
  await app.click("Close");
  await app.waitForUrl("/settings");
});

test("a title link given to a second start waits until a profile is chosen", async (t) => {
  const cloud = await withCloud(t);
  const app = await openApp(t, cloud);
  await app.waitForUrl("/whos-watching");

  const run = await app.secondStart(["brivanta://detail/tmdb:movie:603"]);
  assert.equal(run.code, 0, run.stderr);
  await app.driver.wait(
    async () => (await app.driver.executeScript('return sessionStorage.getItem("brivanta.pendingDeepLink")')) !== null,
    10_000,
    "the link is not pending",
  );
  assert.match(await app.driver.getCurrentUrl(), /#\/whos-watching$/);

  await signIn(app);
  await app.click("Main");
  await app.waitForUrl("/detail/tmdb%3Amovie%3A603");
  await app.waitFor('[data-screen="detail"]');
  assert.equal(await app.driver.executeScript('return sessionStorage.getItem("brivanta.pendingDeepLink")'), null);
  await app.screenshot("deep-link-after-profile");
});

test("a computer the account does not list goes to the Device Manager, which shows the refused enrolment and stays", async (t) => {
  const cloud = await withCloud(t, { registrationAddsDevice: false });
  const app = await openApp(t, cloud);
  await app.waitForUrl("/whos-watching");
  await app.driver.get(await hashUrl(app, "/login"));
  await app.fill("Email", EMAIL);
  await app.fill("Password", PASSWORD);
  await app.click("Sign in");
  // The sign-in is stored, but the service did not take this computer: the profile choice
  // follows, as for any stored sign-in.
  const refusal = "This device was not added to the account";
  await app.waitForUrl("/profiles");
  await app.click("Main");
  // The main layout finds this computer missing and not enrolled: on to the Device Manager,
  // whose enrolment the service again does not take, so the screen stays with its text.
  await app.waitForUrl("/devices");
  await app.waitForPageText("Device Manager");
  assert.equal(await app.waitForText(".device-manager .error-line", (t) => t.length > 0), refusal);
  await app.control("Refresh");
  await app.screenshot("device-manager");
  await app.click("Sign out");
  await app.waitForUrl("/whos-watching");
});

test("a device removed from the account is signed out by the main layout's check", async (t) => {
  const cloud = await withCloud(t);
  const app = await openApp(t, cloud);
  await app.waitForUrl("/whos-watching");
  await signIn(app);
  await app.click("Main");
  await app.waitForUrl(/#\/$/);

  // With this computer enrolled, the Device Manager leaves again at once.
  await go(app, "/devices");
  await app.waitForUrl(/#\/$/);

  await go(app, "/settings/profiles");
  await app.waitForPageText("Profiles");
  await cloud.forgetDevices(EMAIL);
  await app.driver.navigate().refresh();
  await app.waitForUrl("/whos-watching");
  const status = await app.invoke("auth_get_status", {});
  assert.equal(status.value.signedIn, false);
});
