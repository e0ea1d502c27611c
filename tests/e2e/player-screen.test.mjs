// The player screen in the real window against loopback fakes (cloud, TMDB, an add-on server,
// a debrid service) and real mpv: from Home to a series' detail, Play looks the sources up
// (the add-on's torrent item arrives in a progress event and is resolved through debrid),
// the clip plays in the video surface, Home shows it in the now-playing bar and "Return" goes
// back to it, Pause holds it, a seek jumps, the second audio track is chosen, progress reaches
// the cloud and the end moves on to the next episode.

import assert from "node:assert/strict";
import { test } from "node:test";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { startFakeCloud } from "./fake-cloud.mjs";
import { ARTIFACTS_DIR, sleep, startApp } from "./harness.mjs";
import { colours, currentDisplayMode, easyDebridAccount, extraDisplayModes, grab, playerFixture, run, shownSeconds, tmdbList, twoEpisodeSeries, waitForSeconds } from "./media.mjs";

const E2E_DIR = dirname(fileURLToPath(import.meta.url));
const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";
const IMDB = "tt0944947";

const show = {
  id: 1399,
  name: "Dragon Keep",
  poster_path: "/dragon.jpg",
  backdrop_path: "/dragon-wide.jpg",
  first_air_date: "2024-04-17",
  vote_average: 8.4,
  genre_ids: [18],
  overview: "Houses fight over a keep of dragons.",
};
const list = tmdbList;
const tmdb = {
  "trending/movie/day": list(),
  "trending/tv/day": list(show),
  "movie/now_playing": list(),
  "tv/airing_today": list(show),
  "movie/top_rated": list(),
  "tv/top_rated": list(show),
  "discover/movie": list(),
  "discover/tv": list(),
  ...twoEpisodeSeries(show, { imdb: IMDB, runtime: 1 }),
};

/** Presses a key as the keyboard does, with the focus on no field. */
async function press(app, key) {
  await app.driver.executeScript("document.activeElement && document.activeElement.blur && document.activeElement.blur()");
  await app.driver.actions().sendKeys(key).perform();
}

/** Where the player screen's parts are, and whether the header and the back bar show. */
async function playerLayout(app) {
  return app.driver.executeScript(`
    const shows = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
    const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round); };
    return {
      header: shows(document.querySelector(".main-header")),
      back: [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "← Back" && shows(b)),
      video: box(document.querySelector("[data-testid=video-area]")),
      controls: box(document.querySelector(".player-controls")),
      controlsShown: shows(document.querySelector(".player-controls")),
      pointer: getComputedStyle(document.querySelector("[data-testid=video-area]")).cursor,
      window: [innerWidth, innerHeight],
      immersive: document.documentElement.classList.contains("immersive") && document.documentElement.getAttribute("data-player-chrome") === "immersive",
    };`);
}

/** Moves the X pointer as a mouse does: the page gets the movement through the window under it. */
const movePointer = (x, y) => run("python3", [join(E2E_DIR, "xpointer.py"), "move", String(x), String(y)]);
/** Whether the X pointer shows (its image has a visible pixel). */
const pointerShows = async () => (await run("python3", [join(E2E_DIR, "xpointer.py"), "shows"])).toString().trim() === "true";

/** The video surface window's place on the screen (xwininfo), in screen pixels. */
async function surfaceGeometry(app) {
  const status = await app.invokeOk("player_surface_status");
  if (!status.hwnd) return null;
  const info = (await run("xwininfo", ["-id", String(status.hwnd)])).toString();
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { visible: status.visible, box: [read("Absolute upper-left X"), read("Absolute upper-left Y"), read("Width"), read("Height")] };
}

async function waitForDisplayMode(app, expected, timeoutMs = 10_000) {
  let seen = null;
  await app.driver.wait(async () => (seen = await currentDisplayMode()) === expected, timeoutMs).catch((e) => {
    throw new Error(`${e.message}: the display mode stayed ${seen} instead of ${expected}`);
  });
}

test("player screen: Home → detail → Play finds a debrid source, plays, returns from Home, pauses, seeks, switches audio, posts progress and moves on", async (t) => {
  const fixture = await playerFixture(t, { seconds: 30, languages: ["eng", "ger"] });
  // The add-on offers only a torrent of a pack; its file index names the episode's file, which
  // the debrid service lists second.
  const torrent = {
    streams: [{ name: "Hub", title: "Dragon Keep S01E01 1080p", infoHash: "0123456789abcdef0123456789abcdef01234567", fileIdx: 1 }],
  };
  const cloud = await startFakeCloud({
    accounts: [easyDebridAccount(EMAIL, PASSWORD)],
    tmdb,
    addons: [
      { name: "Hub", replies: { [`/stream/series/${IMDB}:1:1.json`]: torrent, [`/stream/series/${IMDB}%3A1%3A1.json`]: torrent } },
    ],
    debrid: {
      easydebrid: {
        files: [
          { url: "http://127.0.0.1:9/sample.mkv", filename: "Sample.mkv", size: 9_000_000 },
          { url: fixture.url, filename: "Dragon.Keep.S01E01.mkv", size: 1_000_000 },
        ],
      },
    },
  });
  t.after(() => cloud.stop());
  // A 48 Hz mode beside the screen's own, for the clip's 24 frames a second.
  const ownMode = await currentDisplayMode();
  await extraDisplayModes(t, 1280, 800, [48]);
  const app = await startApp({ name: "plscreen", env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key", PATH: fixture.path } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.invokeOk("prefs_set", { key: "settings.device.av.v1", value: { v: 1, matchFrameRate: true } });
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  await app.waitForPageText("Hot TV Shows", 20_000);
  await app.click("Dragon Keep");
  await app.waitForUrl("/detail/tmdb%3Atv%3A1399");
  await app.waitForPageText("E01 · The Heirs");
  await app.click("Play S01E01");

  // The early lookup: the progress event brings the torrent, debrid turns it into the clip.
  await app.waitForUrl(/#\/player\?.*early=1/);
  await app.waitForText(".player-title", "Dragon Keep · S1 E1", 20_000);
  await waitForSeconds(app, 2);
  const state = await app.invokeOk("player_get_state");
  assert.equal(state.url, fixture.url, "the debrid service's second file (the item's file index) plays");

  const [x, y, w, h] = await app.driver.executeScript(
    'const r = document.querySelector("[data-testid=video-area]").getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round);',
  );
  assert.ok(w > 100 && h > 100, `video area too small: ${[x, y, w, h]}`);
  let shot;
  for (let tries = 0; tries < 50; tries++) {
    shot = await grab(x + 10, y + 10, Math.min(320, w - 20), Math.min(180, h - 20));
    if (colours(shot) > 20) break;
    await sleep(100);
  }
  await app.screenshot("player-screen-playing");
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(ARTIFACTS_DIR, "player-screen-with-video.png")]);
  assert.ok(colours(shot) > 20, "no video inside the player's video area");

  // The screen fits its window: the video takes what the header, the title row and the
  // controls leave, at both sizes, and nothing needs a scroll.
  await app.assertFits("the player screen");
  let layout = await playerLayout(app);
  assert.ok(layout.video[3] <= layout.controls[1], `the video ${layout.video} runs into the controls ${layout.controls}`);
  await app.resize(1024, 640);
  await app.assertFits("the player screen");
  await app.screenshot("player-screen-1024x640");
  await app.resize(1280, 800);
  // The switch list holds what the progress events brought; choosing the playing link puts it
  // in the route and playback carries on.
  await app.waitForText(".player-switch", (text) => text.includes("Debrid · Hub"));
  await (await app.driver.findElement(By.css(".player-switch .sources-item__button"))).click();
  await app.waitForUrl(/#\/player\?url=/);

  // F fills the window with the video above one strip of controls: no header, no back bar;
  // the display follows the clip's frame rate, and leaving full screen gives it back.
  await waitForSeconds(app, Math.floor(await shownSeconds(app)) + 1, 10_000);
  await press(app, "f");
  await app.waitFor(".player-screen--full");
  await app.settle();
  layout = await playerLayout(app);
  const [width, height] = layout.window;
  assert.equal(layout.header, false, "the header shows in full screen");
  assert.equal(layout.back, false, "the back bar shows in full screen");
  assert.equal(layout.immersive, true, "the page is not marked immersive");
  assert.deepEqual(layout.video.slice(0, 3), [0, 0, width], `the video ${layout.video} does not span the window ${layout.window}`);
  assert.ok(layout.video[3] >= height * 0.8 && layout.video[3] <= layout.controls[1], `the video ${layout.video} does not fill the window above the controls ${layout.controls}`);
  await app.assertFits("the player screen in full screen");
  await waitForDisplayMode(app, "brivanta-e2e-48 48.00");
  await app.screenshot("player-screen-fullscreen");
  assert.equal(layout.controlsShown, true, "the controls are hidden at once in full screen");

  // Left alone for 3 s, the strip and the pointer step aside: the video, and the surface the
  // clip plays in, span the whole window. A pointer movement over the picture brings the strip
  // back (a real one, through the X server, which the surface must let through to the page).
  await movePointer(Math.round(width / 2), Math.round(height / 3));
  await app.driver.wait(async () => !(await playerLayout(app)).controlsShown, 8000, "the controls stay in full screen when left alone");
  await app.settle();
  layout = await playerLayout(app);
  assert.deepEqual(layout.video, [0, 0, width, height], `the video ${layout.video} does not span the window ${layout.window} with the controls hidden`);
  assert.equal(layout.pointer, "none", "the pointer shows over the video with the controls hidden");
  let surface = null;
  await app.driver.wait(async () => {
    surface = await surfaceGeometry(app);
    return surface?.visible && surface.box.join() === [0, 0, width, height].join();
  }, 5000).catch(() => {
    throw new Error(`the video surface ${JSON.stringify(surface)} does not cover the window ${width}x${height}`);
  });
  await app.screenshot("player-screen-fullscreen-idle");
  await run("import", ["-window", "root", "-crop", `${width}x${height}+0+0`, join(ARTIFACTS_DIR, "player-screen-fullscreen-idle-with-video.png")]);
  const bottom = await grab(Math.round(width / 2) - 160, height - 40, 320, 30);
  assert.ok(colours(bottom) > 20, "no picture where the controls were");
  assert.equal(await pointerShows(), false, "the pointer shows over the picture with the controls hidden");
  await movePointer(Math.round(width / 2) + 40, Math.round(height / 3) + 20);
  await app.driver.wait(async () => (await playerLayout(app)).controlsShown, 5000, "a pointer movement over the picture does not bring the controls back");
  await app.driver.wait(pointerShows, 2000, "the pointer stays hidden after a movement");
  await app.settle();
  layout = await playerLayout(app);
  assert.ok(layout.video[3] <= layout.controls[1], `the video ${layout.video} runs into the controls ${layout.controls} once they are back`);
  assert.notEqual(layout.pointer, "none", "the pointer stays hidden after a movement");
  await app.driver.wait(async () => (surface = await surfaceGeometry(app))?.box[3] <= layout.controls[1], 5000).catch(() => {
    throw new Error(`the video surface ${JSON.stringify(surface)} still covers the controls at ${layout.controls}`);
  });
  await app.screenshot("player-screen-fullscreen-controls-back");
  await press(app, "f");
  await app.driver.wait(async () => (await playerLayout(app)).header, 5000, "the header stays hidden after full screen");
  await waitForDisplayMode(app, ownMode);
  await app.assertFits("the player screen after full screen");

  // Leaving the screen while in full screen gives the display back too (a deep link home).
  await press(app, "f");
  await waitForDisplayMode(app, "brivanta-e2e-48 48.00");
  await app.driver.executeScript('location.hash = "#/"');
  await app.waitForUrl(/#\/$/);
  await waitForDisplayMode(app, ownMode);
  const home = await app.driver.executeScript(
    'const h = document.querySelector(".main-header"); return [document.documentElement.className, document.documentElement.getAttribute("data-player-chrome"), !!h && h.getClientRects().length > 0]',
  );
  assert.deepEqual(home, ["", null, true], "Home is still marked immersive or without its header");

  // Home keeps the stream paused under the now-playing bar; "Return" carries on without a reload.
  await app.waitForText(".now-playing .btn--primary", "Play");
  assert.equal(await app.driver.executeScript('return document.querySelector(".now-playing__title").textContent'), "Dragon Keep");
  const paused = await app.invokeOk("player_get_state");
  assert.equal(paused.paused, true);
  assert.equal(paused.url, fixture.url);
  await app.screenshot("player-screen-now-playing");
  await app.click("Return");
  await app.waitForUrl(/#\/player\?.*resume=/);
  await app.waitForText(".player-controls .btn--primary", "Pause");
  await waitForSeconds(app, Math.floor(paused.position) + 1, 10_000);

  await app.click("Pause");
  await app.waitForText(".player-controls .btn--primary", "Play");
  const held = await shownSeconds(app);
  await sleep(1500);
  assert.ok((await shownSeconds(app)) - held <= 1, "the clip kept playing after Pause");
  await app.click("Play");
  await app.waitForText(".player-controls .btn--primary", "Pause");

  const before = await shownSeconds(app);
  await app.click("+10");
  await waitForSeconds(app, before + 9, 10_000);
  // A seek committed on the bar (a key on it) is the one that posts its place.
  const postedBefore = (await cloud.account(EMAIL)).playback.length;
  await (await app.driver.findElement(By.css(".player-scrub"))).sendKeys(Key.ARROW_RIGHT);
  await app.driver.wait(async () => {
    const playback = (await cloud.account(EMAIL)).playback;
    return playback.length > postedBefore && playback.at(-1).progress >= 30;
  }, 10_000).catch(async (e) => {
    throw new Error(`${e.message}: the bar's seek was not posted: ${JSON.stringify((await cloud.account(EMAIL)).playback)}`);
  });

  // Two audio tracks; choosing the second one reaches mpv.
  await app.waitForText(".player-tracks", (text) => text.includes("Audio (2)"));
  const audio = await app.driver.findElement(By.css(".player-tracks select"));
  await (await audio.findElement(By.css("option:nth-child(2)"))).click();
  let tracks = [];
  await app.driver.wait(async () => {
    tracks = await app.invokeOk("player_get_tracks");
    return tracks.some((tr) => (tr.type_ ?? tr.type) === "audio" && tr.id === 2 && tr.selected);
  }, 10_000).catch(async (e) => {
    throw new Error(`${e.message}: tracks ${JSON.stringify(tracks)}; select ${await audio.getAttribute("value")}`);
  });

  // Progress: the start post, Pause, Play and the bar's seek reached the cloud for this episode.
  const posts = (await cloud.account(EMAIL)).playback;
  assert.ok(posts.length >= 4, `progress posts: ${JSON.stringify(posts)}`);
  for (const p of posts) {
    assert.equal(p.media_type, "tv");
    assert.equal(String(p.ids.tmdb), "1399");
    assert.equal(p.ids.imdb, IMDB);
    assert.equal(p.season, 1);
    assert.equal(p.episode, 1);
  }
  assert.ok(posts.at(-1).progress >= 30, `the bar's seek's post: ${JSON.stringify(posts.at(-1))}`);

  // The end of the clip moves on to the next episode, looked up afresh.
  await app.click("+10");
  await app.waitForUrl(/#\/player\?.*episode=2/, 30_000);
  const next = new URL((await app.driver.getCurrentUrl()).replace("#", "")).searchParams;
  assert.equal(next.get("early"), "1");
  assert.equal(next.get("season"), "1");
  assert.equal(next.get("url"), null);
  await app.waitForText(".player-title", "Dragon Keep · S1 E2");
  // The next episode starts clean: none of the first episode's clock or progress shows while
  // its sources are looked up (the add-on has none for it).
  assert.equal(await app.textOf(".player-time"), "0:00 / 0:00", "the next episode shows the last one's clock");
  assert.equal(await app.driver.executeScript('return document.querySelector(".player-scrub").value'), "0");
  await app.screenshot("player-screen-next-episode");

  // The sources screen of the first episode lists the add-on's torrent.
  await app.driver.executeScript('location.hash = "#/sources/tmdb%3Atv%3A1399?season=1&episode=1"');
  await app.waitFor(".sources-item__button", 20_000);
  await app.screenshot("sources-screen");
});
