// The video surface in the real window: the page sets its bounds, mpv (through a wrapper on
// PATH that picks the X11 output Xvfb can show) plays a clip made with ffmpeg into it, and the
// window stays responsive while mpv starts.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { REPO_ROOT, sleep, startApp, x11WindowsNamed } from "./harness.mjs";
import { colours, grab, playerFixture, run } from "./media.mjs";

test("the page's bounds place the video surface and mpv draws into it; the window stays responsive", async (t) => {
  const fixture = await playerFixture(t);
  // A short sandbox name: the mpv socket path must fit a Unix socket address (108 bytes).
  const app = await startApp({ name: "player", env: { PATH: fixture.path } });
  t.after(() => app.close());
  await app.waitForReady();
  const [window] = await x11WindowsNamed("Brivanta");
  assert.ok(window, "no Brivanta window");

  // A ping sent while player_play is starting mpv is answered first: the loop keeps turning.
  const order = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const order = [];
    const b = window.__BRIVANTA__;
    b.invoke("player_surface_set_bounds", { x: 100, y: 80, width: 640, height: 360 }).then(() => {
      const play = b.invoke("player_play").then(() => order.push("play"), (e) => order.push("play failed: " + e));
      const ping = b.invoke("ping", { echo: "during start" }).then(() => order.push("ping"));
      Promise.all([play, ping]).then(() => done(order));
    }, (e) => done(["bounds failed: " + e]));`);
  assert.deepEqual(order, ["ping", "play"]);

  const status = await app.invoke("player_surface_status");
  assert.equal(status.ok, true, status.error);
  assert.equal(status.value.embedded, true);
  assert.match(status.value.hwnd, /^0x[0-9a-f]+$/);

  const load = await app.invoke("player_load", { url: fixture.url, title: "Clip" });
  assert.equal(load.ok, true, load.error);

  // The window sits at the screen's origin without a window manager: page pixels are screen pixels.
  let shot;
  for (let tries = 0; tries < 100; tries++) {
    shot = await grab(100, 80, 640, 360);
    if (colours(shot) > 20) break;
    await sleep(100);
  }
  await mkdir(join(REPO_ROOT, "artifacts", "player"), { recursive: true });
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(REPO_ROOT, "artifacts", "player", "e2e-window-with-video.png")]);
  assert.ok(colours(shot) > 20, "no video inside the surface bounds");
  // Beside the surface the page shows (the dark page background), not video.
  const outside = await grab(60, 200, 20, 20);
  assert.ok(colours(outside) <= 3, "video outside the surface bounds");

  // Hidden, the page (dark where the video's bright bars were) shows through again.
  const dark = ([r, g, b]) => r < 60 && g < 60 && b < 60;
  const barPoint = async () => (await grab(450, 150, 1, 1)).at(0, 0);
  assert.ok(!dark(await barPoint()), "the video's middle is not bright");
  assert.equal((await app.invoke("player_surface_hide")).ok, true);
  let after;
  for (let tries = 0; tries < 50; tries++) {
    after = await barPoint();
    if (dark(after)) break;
    await sleep(100);
  }
  assert.ok(dark(after), `the video stayed on screen after hide: ${after}`);
});
