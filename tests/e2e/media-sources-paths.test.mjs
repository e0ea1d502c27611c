// The media-sources screens on the paths after the first press, in the real window against the
// settings world of the fake cloud: a resolver switched off and then edited keeps the state
// the switch gave it; a quick double press on a playlist's Add makes one playlist, whose guide
// timer then takes "-3" typed as 0.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { By, waitUntil } from "./harness.mjs";
import { fillNewXtreamPlaylist, go, input, press, startSettingsWorld } from "./settings-world.mjs";

const EMAIL = "sources@example.com";
const PASSWORD = "open sesame";

let cloud;
let app;

before(async () => {
  ({ cloud, app } = await startSettingsWorld({ name: "media-sources-paths", email: EMAIL, password: PASSWORD }));
});

after(async () => {
  await app?.close();
  await cloud?.stop();
});

test("a resolver switched off opens its form unticked and is saved off", async () => {
  await app.invokeOk("resolvers_upsert", {
    request: { id: null, name: "realdebrid", credential: "rd-key-12345", active: true, addToCloud: true, skipValidate: false },
  });
  await go(app, "/media-sources/resolvers", "Used for Play resolve");
  await app.click("realdebrid On");
  await app.waitForPageText("realdebrid · Off for Play resolve");
  await app.click("Edit");
  assert.equal(await (await input(app, "Active (use for Play resolve)")).isSelected(), false, "the form starts from the switched row");
  await app.screenshot("media-sources-resolver-edit-after-switch");
  await app.click("Save");
  await app.waitForPageText("Updated realdebrid");
  await app.waitForPageText("Skipped when resolving magnets");
  assert.equal(await app.attributeOf("[role=switch]", "aria-checked"), "false");
  const state = await cloud.state(EMAIL);
  assert.deepEqual(state.resolvers.map((r) => [r.name, r.is_active]), [["realdebrid", false]]);
  await app.screenshot("media-sources-resolver-saved-off");
});

test("a quick double press on a playlist's Add makes one playlist", async () => {
  await fillNewXtreamPlaylist(app, "Double Panel", cloud.xtreamPanel);
  // Two presses in one go, the second before the page has drawn anything of the first.
  const add = await app.control("Add");
  await app.driver.executeScript("arguments[0].click(); arguments[0].click();", add);
  await app.waitForPageText("Added “Double Panel” · Primary — watch progress toast below");
  await app.screenshot("media-sources-playlist-double-add");
  // A second create would have been sent with the first; once the first is shown and a
  // reload has read the account's list again, the account holds what was made.
  await app.click("Refresh");
  await app.waitForPageText("Xtream Codes · Primary");
  const rows = await app.driver.findElements(By.css(".item-row"));
  assert.equal(rows.length, 1, "the page lists one playlist");
  const state = await waitUntil("the stored playlist", async () => {
    const s = await cloud.state(EMAIL);
    return s.playlists?.length ? s : null;
  });
  assert.deepEqual(state.playlists.map((p) => p.name_collection), ["Double Panel"]);

  // The guide timer's Hours field takes a sign typed before the number.
  await app.click("Actions");
  await press(app, "Guide timer");
  const hours = await input(app, "Hours");
  await hours.click();
  await hours.sendKeys(Key.chord(Key.CONTROL, "a"));
  await hours.sendKeys("-");
  await hours.sendKeys("3");
  await app.driver.wait(async () => (await app.driver.executeScript("return arguments[0].value", hours)) === "0", 5000, "the field never showed 0");
  await app.screenshot("media-sources-guide-timer-minus-three");
});
