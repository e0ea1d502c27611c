// Failover in the real window with real mpv: a link that answers 404 on loopback is given up
// once the engine's watchdog reports it, and the player goes on to the next format candidate
// of the route, and to the next source of an early lookup's queue, with no failure shown.

import assert from "node:assert/strict";
import { once } from "node:events";
import { createServer } from "node:http";
import { join } from "node:path";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { ARTIFACTS_DIR, startApp } from "./harness.mjs";
import { easyDebridAccount, playerFixture, run } from "./media.mjs";

const EMAIL = "fay@example.com";
const PASSWORD = "two links only";
const IMDB = "tt0000042";

/** A loopback server that has nothing: every request is answered 404 and counted. */
async function emptyServer(t) {
  const asked = [];
  const server = createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(404, { "content-type": "text/plain" });
    res.end("not here");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  t.after(() => server.close());
  return { url: (name) => `http://127.0.0.1:${server.address().port}/${name}`, asked };
}

/** Waits until the engine plays `url` with its clock past a second and no failure on the page. */
async function playsWithoutFailure(app, url, what) {
  let state = null;
  await app.driver
    .wait(async () => {
      state = await app.invokeOk("player_get_state");
      return state.url === url && state.position > 1;
    }, 30_000)
    .catch(async (e) => {
      throw new Error(`${what}: ${e.message}; the engine holds ${JSON.stringify(state)}; the page shows: ${await app.pageText()}`);
    });
  const text = await app.pageText();
  assert.doesNotMatch(text, /Playback failed|All sources failed|Try another source/, `${what}: a failure shows`);
}

/** The page's screenshot and the whole screen as a person sees it (the video surface is mpv's own window). */
async function shots(app, name) {
  await app.screenshot(name);
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(ARTIFACTS_DIR, `${name}-screen.png`)]);
}

test("player failover: a dead format candidate gives way to the next, and a dead first source to the second", async (t) => {
  const fixture = await playerFixture(t, { seconds: 30 });
  const dead = await emptyServer(t);
  const missing = dead.url("missing.mkv");
  const streams = {
    streams: [
      { name: "Hub", title: "The Film 1080p", url: dead.url("first-source.mkv") },
      { name: "Hub", title: "The Film 720p", url: fixture.url },
    ],
  };
  const cloud = await startFakeCloud({
    accounts: [easyDebridAccount(EMAIL, PASSWORD)],
    addons: [{ name: "Hub", replies: { [`/stream/movie/${IMDB}.json`]: streams } }],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: "failover", env: { ...cloud.env, PATH: fixture.path } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  // A route whose first format candidate is a dead link.
  const route = `/player?url=${encodeURIComponent(missing)}&candidates=${encodeURIComponent(JSON.stringify([fixture.url]))}&title=Clip`;
  await app.driver.executeScript(`location.hash = ${JSON.stringify(route)}`);
  await playsWithoutFailure(app, fixture.url, "the second format candidate");
  assert.ok(dead.asked.includes("/missing.mkv"), `the dead candidate was not tried first: ${dead.asked}`);
  await shots(app, "player-failover-format");

  // Elsewhere the stream stops; an early lookup then picks the better source, which is dead.
  await app.driver.executeScript('location.hash = "/settings"');
  await app.driver.wait(async () => (await app.invokeOk("player_get_state")).url === null, 10_000, "the stream did not stop");
  const early = `/player?early=1&imdb=${IMDB}&tmdb=42&type=movie&title=${encodeURIComponent("The Film")}`;
  await app.driver.executeScript(`location.hash = ${JSON.stringify(early)}`);
  await playsWithoutFailure(app, fixture.url, "the second source");
  assert.ok(dead.asked.includes("/first-source.mkv"), `the chosen (dead) source was not tried first: ${dead.asked}`);
  await shots(app, "player-failover-source");
});
