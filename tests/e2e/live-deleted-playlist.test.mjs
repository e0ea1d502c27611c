// A Primary playlist deleted in the real window and another added as the new Primary: Live TV
// lists only the new playlist's channels, and none of the deleted one's stay behind. And the
// account's on-demand catalogue, browsed in Discover, is no longer offered once the user has
// signed out: the guest sees none of the account's titles.

import assert from "node:assert/strict";
import { test } from "node:test";
import { waitUntil } from "./harness.mjs";
import { m3uOf, startM3uWorldWithCloud } from "./live-world.mjs";
import { go, input, press, type } from "./settings-world.mjs";

const shownText = (app) => app.driver.executeScript("return document.body.innerText");

test("after the Primary is deleted and another added as Primary, Live TV lists only the new one's channels", async (t) => {
  const { app, cloud } = await startM3uWorldWithCloud(
    t,
    "live-deleted-playlist",
    m3uOf([["Old", 6]], (group, n) => `Gone ch ${n}`),
  );
  await app.click("Live");
  await app.waitForText(".live-now__name", "Gone ch 0", 30_000);
  await app.screenshot("live-deleted-before");

  await go(app, "/media-sources/playlists", "Rules List");
  await app.driver.executeScript("window.confirm = () => true");
  await app.click("Actions");
  await press(app, "Delete playlist");
  await app.waitForPageText("No playlists yet", 20_000);
  assert.deepEqual((await app.invokeOk("playlists_list")).length, 0);

  const fresh = m3uOf([["Fresh", 4]], (group, n) => `Fresh ch ${n}`).replaceAll("{iptv}", cloud.iptv);
  await cloud.setIptvFile("/fresh.m3u", fresh);
  await app.click("Add playlist");
  await press(app, "M3U Playlist");
  await type(app, "Playlist name", "Fresh List");
  await type(app, "M3U link", `${cloud.iptv}/fresh.m3u`);
  const makePrimary = await input(app, "Make Primary");
  if (!(await makePrimary.isSelected())) await makePrimary.click();
  await app.click("Validate");
  await app.waitFor(".settings-form .notice-line", 20_000).catch(async (e) => {
    await app.screenshot("live-deleted-validate-failed");
    throw e;
  });
  await app.click("Add");
  await app.waitForPageText("Fresh List", 20_000);
  let rows = [];
  await waitUntil("the new playlist listed as Primary", async () =>
    (rows = await app.invokeOk("playlists_list")).some((row) => row.name === "Fresh List" && row.isPrimaryLiveTv),
  ).catch(async (e) => {
    await app.screenshot("live-deleted-not-primary");
    throw new Error(`${e.message}; rows: ${JSON.stringify(rows)}`);
  });
  await app.screenshot("live-deleted-new-primary");

  await app.click("Live");
  await app.waitForText(".live-now__name", "Fresh ch 0", 30_000);
  const listed = (await app.invokeOk("live_channels")).channels.map((c) => c.name);
  assert.deepEqual(listed, ["Fresh ch 0", "Fresh ch 1", "Fresh ch 2", "Fresh ch 3"]);
  await waitUntil("no channel of the deleted playlist on the Live screen", async () => !(await shownText(app)).includes("Gone ch"));
  await app.screenshot("live-deleted-only-new-channels");
});

test("after signing out, the account's catalogue is not offered to the guest", async (t) => {
  const list = m3uOf([["News", 2]], (group, n) => `News ch ${n}`) +
    "#EXTINF:-1 group-title=\"Films\",Account Film One\n{iptv}/movie/u/p/1.mp4\n" +
    "#EXTINF:-1 group-title=\"Films\",Account Film Two\n{iptv}/movie/u/p/2.mp4\n";
  const { app } = await startM3uWorldWithCloud(t, "vod-after-sign-out", list);
  await go(app, "/media-sources/playlists", "Rules List");
  await app.click("Actions");
  await press(app, "Force update");
  await app.waitForPageText("Update completed", 30_000);
  const own = await app.invokeOk("playlists_vod_categories", { kind: "movie" });
  assert.equal(own.playlistUrl, "7");
  assert.deepEqual(own.categories.map((c) => [c.name, c.count]), [["Films", 2]]);
  await go(app, "/discover/movie", "Playlist");
  await app.click("Playlist");
  await app.waitForPageText("Account Film One", 20_000);
  await app.screenshot("vod-signed-in-catalogue");

  await go(app, "/settings/profiles", "Sign out");
  await app.click("Sign out");
  await waitUntil("signed out", async () => (await app.invokeOk("auth_get_status")).signedIn === false);
  assert.deepEqual(await app.invokeOk("playlists_vod_available", { kind: "movie" }), {
    available: false,
    hidden: false,
    playlistUrl: "",
  });
  assert.deepEqual((await app.invokeOk("playlists_vod_categories", { kind: "movie" })).categories, []);
  await app.waitForUrl("/whos-watching");
  await app.click("Main");
  await go(app, "/discover/movie", "Discover");
  const playlistMode = await app.driver.executeScript(
    'return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Playlist") ?? null',
  );
  if (playlistMode) await playlistMode.click();
  await app.settle();
  await waitUntil("no title of the account in Discover", async () => !(await shownText(app)).includes("Account Film"));
  await app.screenshot("vod-guest-no-account-catalogue");
});
