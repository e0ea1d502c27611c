// The live organisation in the real window while the account's live organisation requests
// fail: a category hidden on the live screen stays hidden when the user leaves and comes back,
// the favourite the account held before stays with it, and once the account answers again
// the hide reaches the account's record.

import assert from "node:assert/strict";
import { test } from "node:test";
import { waitUntil } from "./harness.mjs";
import { m3uOf, startM3uWorldWithCloud } from "./live-world.mjs";

const SYNC_PATH = "/api/account/playlists/sync";
const GROUPS = ["Group 01", "Group 02", "Group 03", "Group 04", "Group 05", "Group 06"];

/** The sidebar's state of a category: "hidden" (listed under Hidden), "listed" or null. */
const categoryState = (app, name) =>
  app.driver.executeScript(
    `const q = (label) => document.querySelector('.live-side [aria-label="' + label + '"]');
     return q("Show " + arguments[0]) ? "hidden" : q("Hide " + arguments[0]) ? "listed" : null;`,
    name,
  );

async function enterLive(app) {
  await app.click("Live");
  await app.waitForText(".live-now__name", "Group 01 ch 0", 30_000);
}

test("live TV: a category hidden while the account's live organisation is unreachable stays hidden on the next visit", async (t) => {
  const { app, cloud, email } = await startM3uWorldWithCloud(t, "live-org-offline", m3uOf(GROUPS.map((g) => [g, 3]), (group, n) => `${group} ch ${n}`));

  // Online: the pull answers and a favourite reaches the account.
  await enterLive(app);
  await app.click("Favorite Group 01");
  await waitUntil("the favourite at the account", async () => ((await cloud.liveSync(email)).posts > 0 ? true : null));
  await app.click("Home");

  // The account's live organisation requests now fail.
  await cloud.down(SYNC_PATH, 503);
  await enterLive(app);
  await waitUntil("Group 03 listed", async () => ((await categoryState(app, "Group 03")) === "listed" ? true : null));
  await app.click("Hide Group 03");
  await waitUntil("Group 03 hidden", async () => ((await categoryState(app, "Group 03")) === "hidden" ? true : null), 3_000);
  // Home and then Live again; once a pull (failing) has been through since the hide, what the
  // screen shows is what stays.
  const pullsBefore = await cloud.requestCount("GET", SYNC_PATH);
  await app.click("Home");
  await app.waitForUrl("/");
  await enterLive(app);
  await waitUntil("a pull since the hide", async () => ((await cloud.requestCount("GET", SYNC_PATH)) > pullsBefore ? true : null), 10_000);
  await app.settle();
  await app.settle();
  await app.screenshot("live-org-offline-back");
  assert.equal(await categoryState(app, "Group 03"), "hidden");
  assert.ok(await app.control("Unfavorite Group 01"), "the account's favourite is gone");
});

/** The categories the account's record hides for the playlist (every entry's, in order). */
async function hiddenAtAccount(cloud, email) {
  const { entries } = await cloud.liveSync(email);
  return (entries ?? []).flatMap((e) => e.hideCategories ?? []);
}

test("live TV: a category hidden while the account's live organisation is unreachable reaches the account once it answers again", async (t) => {
  const { app, cloud, email } = await startM3uWorldWithCloud(t, "live-org-owed", m3uOf(GROUPS.map((g) => [g, 3]), (group, n) => `${group} ch ${n}`));

  // Online: a category hidden reaches the account.
  await enterLive(app);
  await app.click("Hide Group 02");
  await waitUntil("Group 02 hidden at the account", async () => ((await hiddenAtAccount(cloud, email)).includes("Group 02") ? true : null));
  await app.click("Home");
  await app.waitForUrl("/");

  // The account's playlist sync answers 503: "Hide" on Group 04.
  await cloud.down(SYNC_PATH, 503);
  await enterLive(app);
  await waitUntil("Group 04 listed", async () => ((await categoryState(app, "Group 04")) === "listed" ? true : null));
  await app.click("Hide Group 04");
  await waitUntil("Group 04 hidden", async () => ((await categoryState(app, "Group 04")) === "hidden" ? true : null), 3_000);
  await app.click("Home");
  await app.waitForUrl("/");
  assert.deepEqual(await hiddenAtAccount(cloud, email), ["Group 02"]);

  // The account answers again: the next visit's pull sends the hide it never got.
  await cloud.down(SYNC_PATH, 0);
  await enterLive(app);
  const held = await waitUntil(
    "Group 04 hidden at the account",
    async () => {
      const hidden = await hiddenAtAccount(cloud, email);
      return hidden.includes("Group 04") ? hidden : null;
    },
    15_000,
  );
  assert.deepEqual([...held].sort(), ["Group 02", "Group 04"]);
  await app.settle();
  await app.screenshot("live-org-owed-reached");
  assert.equal(await categoryState(app, "Group 04"), "hidden");
  assert.equal(await categoryState(app, "Group 02"), "hidden");
});
