// The player screen in the real window: a direct link opens the screen, the page places the
// video surface over its video area, mpv plays the loopback clip there, and Pause holds it.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { join } from "node:path";
import { ARTIFACTS_DIR, sleep, startApp } from "./harness.mjs";
import { colours, grab, playerFixture, run } from "./media.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

/** Seconds shown by the player's time line ("m:ss / m:ss"). */
async function shownSeconds(app) {
  const text = await app.textOf(".player-time");
  const [m, s] = text.split(" / ")[0].split(":").map(Number);
  return m * 60 + s;
}

test("player screen: a direct link plays in the video area and pauses", async (t) => {
  const fixture = await playerFixture(t);
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    addons: [{ name: "Hub", replies: {} }],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: "plscreen", env: { ...cloud.env, PATH: fixture.path } });
  t.after(() => app.close());
  await app.waitForReady();
  assert.equal((await app.invoke("auth_login", { email: EMAIL, password: PASSWORD })).ok, true);
  const chosen = await app.invoke("auth_select_profile", { profileId: "p-main" });
  assert.equal(chosen.ok, true, chosen.error);

  const route = `/player?url=${encodeURIComponent(fixture.url)}&title=Clip&kind=ADDON`;
  await app.driver.executeScript(`location.hash = ${JSON.stringify(route)};`);
  await app.waitForText(".player-title", "Clip", 20_000).catch(async (e) => {
    throw new Error(`${e.message} at ${await app.driver.getCurrentUrl()}: ${await app.pageText()}`);
  });

  // Time moves on once mpv plays.
  await app.driver.wait(async () => (await shownSeconds(app).catch(() => 0)) >= 2, 30_000);
  const rect = await app.driver.executeScript(
    'const r = document.querySelector("[data-testid=video-area]").getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round);',
  );
  const [x, y, w, h] = rect;
  assert.ok(w > 100 && h > 100, `video area too small: ${rect}`);
  let shot;
  for (let tries = 0; tries < 50; tries++) {
    shot = await grab(x + 10, y + 10, Math.min(320, w - 20), Math.min(180, h - 20));
    if (colours(shot) > 20) break;
    await sleep(100);
  }
  await app.screenshot("player-screen-playing");
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(ARTIFACTS_DIR, "player-screen-with-video.png")]);
  assert.ok(colours(shot) > 20, "no video inside the player's video area");

  await app.click("Pause");
  await app.waitForText(".player-controls .btn--primary", "Play");
  const held = await shownSeconds(app);
  await sleep(1500);
  assert.ok((await shownSeconds(app)) - held <= 1, "the clip kept playing after Pause");
});
