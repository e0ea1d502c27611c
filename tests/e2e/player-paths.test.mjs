// The player screen on the paths after the first, in the real window against the loopback
// cloud, an add-on server and real mpv: a title left paused under the now-playing bar does not
// leak into the next title's player, an early auto-play with no artwork at all shows its
// picture in the video surface, and "Return" to a title whose route carries artwork shows its
// picture with no wait plate left over it.

import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { ARTIFACTS_DIR, sleep, startApp } from "./harness.mjs";
import { playerFixture, run, waitForSeconds } from "./media.mjs";

const EMAIL = "paula@example.com";
const PASSWORD = "two titles";
const IMDB = "tt0000303";

const list = () => ({ page: 1, total_pages: 1, total_results: 0, results: [] });
const tmdb = Object.fromEntries(
  ["trending/movie/day", "trending/tv/day", "movie/now_playing", "tv/airing_today", "movie/top_rated", "tv/top_rated", "discover/movie", "discover/tv"].map((p) => [p, list()]),
);

const openRoute = (app, path) => app.driver.executeScript(`location.hash = ${JSON.stringify(`#${path}`)}`);
const playerPath = (params) => `/player?${new URLSearchParams(params).toString()}`;

/** The video surface window: whether it is shown and its place on the screen (xwininfo). */
async function surfaceGeometry(app) {
  const status = await app.invokeOk("player_surface_status");
  if (!status.hwnd) return null;
  const info = (await run("xwininfo", ["-id", String(status.hwnd)])).toString();
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { visible: status.visible, mapped: /Map State:\s+IsViewable/.test(info), box: [read("Absolute upper-left X"), read("Absolute upper-left Y"), read("Width"), read("Height")] };
}

async function world(t, name) {
  const fixture = await playerFixture(t, { seconds: 60 });
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    tmdb,
    addons: [{ name: "Hub", replies: { [`/stream/movie/${IMDB}.json`]: { streams: [{ name: "Hub", title: "Clip 1080p", url: fixture.url }] } } }],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key", PATH: fixture.path } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");
  return { fixture, cloud, app };
}

test("a title left under the now-playing bar: the next title's player posts its own progress", async (t) => {
  const { fixture, cloud, app } = await world(t, "plpaths-held");

  // Title A plays from 0:45 of its 1:00, then the user goes home: A waits under the bar.
  await openRoute(app, playerPath({ url: fixture.url, title: "Film A", tmdb: "101", type: "movie", start: "45" }));
  await app.waitForText(".player-title", "Film A", 20_000);
  await waitForSeconds(app, 46);
  await openRoute(app, "/");
  await app.waitForText(".now-playing .btn--primary", "Play", 20_000);

  // Play on title B: its own stream (another address of the clip), from its start.
  await openRoute(app, playerPath({ url: fixture.url.replace("clip.mkv", "film-b.mkv"), title: "Film B", tmdb: "202", type: "movie" }));
  await app.waitForText(".player-title", "Film B", 20_000);
  await waitForSeconds(app, 3);
  await app.screenshot("player-paths-next-title");

  const posts = (await cloud.account(EMAIL)).playback;
  const ofB = posts.filter((p) => String(p.ids?.tmdb) === "202");
  assert.ok(ofB.length >= 1, `no progress post for B: ${JSON.stringify(posts)}`);
  assert.ok(ofB[0].progress <= 10, `B's first post carries another title's percent: ${JSON.stringify(ofB[0])}`);
  const state = await app.invokeOk("player_get_state");
  assert.ok(state.position < 20, `B plays from A's place: ${JSON.stringify(state)}`);
});

test("an early auto-play of a title with no poster, backdrop or logo shows its picture", async (t) => {
  const { app } = await world(t, "plpaths-bare");

  await openRoute(app, playerPath({ early: "1", title: "Bare Clip", tmdb: "303", imdb: IMDB, type: "movie" }));
  await app.waitForText(".player-title", "Bare Clip", 20_000);
  await waitForSeconds(app, 2);
  await sleep(1500); // past the load's later hides
  const area = await app.driver.executeScript(
    'const r = document.querySelector("[data-testid=video-area]").getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round);',
  );
  let surface = null;
  await app.driver.wait(async () => {
    surface = await surfaceGeometry(app);
    return surface?.visible && surface.mapped && surface.box[2] > 100 && surface.box[3] > 100;
  }, 5000).catch(() => {
    throw new Error(`the video surface ${JSON.stringify(surface)} is not shown over the video area ${area}`);
  });
  assert.deepEqual(surface.box.slice(2), area.slice(2), `the surface ${surface.box} does not match the video area ${area}`);
  await app.screenshot("player-paths-bare-early");
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(ARTIFACTS_DIR, "player-paths-bare-early-with-video.png")]);
});

test("Return from the now-playing bar to a title with artwork: the plate is gone and the picture shown", async (t) => {
  const { fixture, app } = await world(t, "plpaths-return");

  await openRoute(app, playerPath({ url: fixture.url, title: "Wide Film", tmdb: "404", type: "movie", backdrop: `${fixture.url.replace("clip.mkv", "wide.jpg")}` }));
  await app.waitForText(".player-title", "Wide Film", 20_000);
  await waitForSeconds(app, 2);
  for (let round = 1; round <= 3; round++) {
    await openRoute(app, "/");
    await app.waitForText(".now-playing .btn--primary", "Play", 20_000);
    await app.click("Return");
    await app.waitForUrl(/#\/player\?.*resume=/);
    let seen = null;
    await app.driver.wait(async () => {
      const plate = await app.driver.executeScript('return !!document.querySelector(".player-plate")');
      const surface = await surfaceGeometry(app);
      seen = { plate, surface };
      return !plate && surface?.visible && surface.mapped && surface.box[2] > 100 && surface.box[3] > 100;
    }, 1500).catch(() => {
      throw new Error(`1.5 s after Return ${round} the plate or a hidden surface stays: ${JSON.stringify(seen)}`);
    });
    await app.screenshot(`player-paths-return-${round}`);
  }
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(ARTIFACTS_DIR, "player-paths-return-with-video.png")]);
});
