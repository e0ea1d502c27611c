// The media-sources screens on the paths after the first press, in the real window against the
// settings world of the fake cloud: a resolver switched off and then edited keeps the state
// the switch gave it; a quick double press on a playlist's Add makes one playlist, whose guide
// timer then takes "-3" typed as 0.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { Key } from "selenium-webdriver";
import { By, startApp, waitUntil } from "./harness.mjs";

const EMAIL = "sources@example.com";
const PASSWORD = "open sesame";

let cloud;
let app;

before(async () => {
  cloud = await startFakeCloud({ settingsWorld: { email: EMAIL, password: PASSWORD } });
  app = await startApp({ name: "media-sources-paths", env: cloud.env });
  await app.waitForReady();
  await app.invokeOk("auth_login", { email: EMAIL, password: PASSWORD });
  await app.invokeOk("auth_select_profile", { profileId: "p-main", pin: null });
  // The page takes the signed-in profile from the native session when it starts again.
  await app.driver.navigate().refresh();
  await app.waitForReady();
});

after(async () => {
  await app?.close();
  await cloud?.stop();
});

async function go(route, text) {
  await app.driver.executeScript(`location.hash = ${JSON.stringify(route)}`);
  await app.waitForPageText(text);
}

/** The input of the label whose caption (its span, else its text) is `caption`. */
async function input(caption) {
  const script = `
    const name = arguments[0];
    for (const l of document.querySelectorAll("label")) {
      if (l.closest("[inert]")) continue;
      const span = l.querySelector(":scope > span");
      if ((span ? span.textContent : l.textContent).trim() === name) return l.querySelector("input, select");
    }
    return null;`;
  let el = null;
  await app.driver.wait(async () => (el = await app.driver.executeScript(script, caption)) !== null, 10_000, `no field ${caption}`);
  return el;
}

async function type(caption, text) {
  const el = await input(caption);
  await el.clear();
  await el.sendKeys(text);
}

/** Clicks the first enabled button whose text starts with `start` (cards carry a second line). */
async function press(start) {
  const script = `
    const start = arguments[0];
    for (const b of document.querySelectorAll("button")) {
      if (b.closest("[inert]") || b.disabled) continue;
      if ((b.getAttribute("aria-label") || b.textContent).trim().startsWith(start)) return b;
    }
    return null;`;
  let el = null;
  await app.driver.wait(async () => (el = await app.driver.executeScript(script, start)) !== null, 10_000, `no button ${start}`);
  await el.click();
}

test("a resolver switched off opens its form unticked and is saved off", async () => {
  await app.invokeOk("resolvers_upsert", {
    request: { id: null, name: "realdebrid", credential: "rd-key-12345", active: true, addToCloud: true, skipValidate: false },
  });
  await go("/media-sources/resolvers", "Used for Play resolve");
  await app.click("realdebrid On");
  await app.waitForPageText("realdebrid · Off for Play resolve");
  await app.click("Edit");
  assert.equal(await (await input("Active (use for Play resolve)")).isSelected(), false, "the form starts from the switched row");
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
  await go("/media-sources/playlists", "No playlists yet");
  await app.click("Add playlist");
  await press("XC API");
  await type("Playlist name", "Double Panel");
  await type("Server URL", cloud.xtreamPanel);
  await type("Username", "viewer");
  await type("Password", "secret-pass");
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
  await press("Guide timer");
  const hours = await input("Hours");
  await hours.click();
  await hours.sendKeys(Key.chord(Key.CONTROL, "a"));
  await hours.sendKeys("-");
  await hours.sendKeys("3");
  await app.driver.wait(async () => (await app.driver.executeScript("return arguments[0].value", hours)) === "0", 5000, "the field never showed 0");
  await app.screenshot("media-sources-guide-timer-minus-three");
});
