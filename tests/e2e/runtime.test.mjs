// The runtime in the real window: with more imports running than the command pool has
// threads (their playlist host trickles) and debrid resolves polling, quick commands still
// answer; the window's close, SIGTERM, SIGINT and SIGHUP end the program during an import and
// during playback (mpv embedded and in its own window) with no process of it left, and a start
// right after finds its data whole and its session in place.

import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { sleep, startApp } from "./harness.mjs";
import { playerFixture } from "./media.mjs";
import {
  EMAIL,
  MANY_IMPORTS,
  PASSWORD,
  PROFILE,
  brokenDataFiles,
  endProgram,
  longWorkSeed,
  mpvUnder,
  playlistIds,
  programPid,
  startLongWork,
  timeCommand,
} from "./runtime-world.mjs";

// Far below an import's own length (it trickles for minutes), far above the 2 s goal.
const GONE_MS = 20_000;

async function signedInApp(t, name, cloud, options = {}) {
  const app = await startApp({ name, env: cloud.env, ...options });
  try {
    await app.waitForReady();
    await app.signInFromStart(EMAIL, PASSWORD, PROFILE);
  } catch (error) {
    // The caller never gets the program to close: close it here, or its driver outlives the run.
    await app.close();
    throw error;
  }
  return app;
}

/** A start on the same folders: it runs (the old claim is gone), the session and the data are whole. */
async function restartFindsDataWhole(t, app, env) {
  const data = join(app.sandbox.dirs.data, "com.brivanta.app");
  assert.deepEqual(await brokenDataFiles(data), [], "files left half-written");
  const again = await startApp({ name: `${app.name}-again`, sandbox: app.sandbox, env });
  try {
    await again.waitForReady();
    const status = await again.invokeOk("auth_get_status", {});
    assert.equal(status.signedIn, true, "the session did not survive the end");
  } finally {
    await again.close();
  }
}

test("quick commands answer while more imports run than the pool has threads and debrid resolves poll", async (t) => {
  const cloud = await startFakeCloud(longWorkSeed());
  t.after(() => cloud.stop());
  const app = await signedInApp(t, "runtime-load", cloud);
  t.after(() => app.close());

  const started = await startLongWork(app, playlistIds(), 4);
  const accepted = started.filter((s) => s.ok);
  // The background refresh may have started some first; every playlist has an import either way.
  for (const s of started) if (!s.ok) assert.match(s.err, /already running/);
  assert.ok(accepted.length > 0, "no import was accepted");
  await sleep(1000);

  // Home rows of a TMDB fake without titles may be refused; every call must be answered.
  for (const [cmd, args] of [
    ["auth_get_status", {}],
    ["home_fetch", {}],
  ]) {
    const timed = await timeCommand(app, cmd, args, 5);
    assert.equal(timed.unanswered, 0, `${cmd} went unanswered while long work ran`);
    if (cmd === "auth_get_status") assert.equal(timed.refused, 0, timed.lastError);
  }
  const status = await app.invokeOk("auth_get_status", {});
  assert.equal(status.signedIn, true);

  const ended = await endProgram(app, "SIGTERM", { timeoutMs: GONE_MS });
  assert.notEqual(ended.ms, null, `the program still ran ${GONE_MS} ms after SIGTERM with ${MANY_IMPORTS} imports`);
  assert.deepEqual(ended.left, [], "processes of the program outlived it");
  await restartFindsDataWhole(t, app, cloud.env);
});

// Each way of ending, during an import and during playback.
const ENDINGS = [
  { how: "close", during: "import" },
  { how: "SIGTERM", during: "import" },
  { how: "SIGINT", during: "import" },
  { how: "SIGHUP", during: "import" },
  { how: "close", during: "playback" },
  { how: "SIGTERM", during: "playback" },
  { how: "SIGINT", during: "playback" },
  { how: "SIGTERM", during: "playback in its own window" },
  { how: "close", during: "playback in its own window" },
];

for (const { how, during } of ENDINGS) {
  test(`${how} during ${during} ends the program with nothing of it left`, async (t) => {
    const cloud = await startFakeCloud(longWorkSeed(2));
    t.after(() => cloud.stop());
    const own = during.includes("own window");
    const fixture = during.startsWith("playback") ? await playerFixture(t) : null;
    const env = { ...cloud.env, ...(fixture ? { PATH: fixture.path } : {}), ...(own ? { BRIVANTA_MPV_EXTERNAL_WINDOW: "1" } : {}) };
    // A short sandbox name: the mpv socket path must fit a Unix socket address.
    const app = await signedInApp(t, `rt-${how}-${during.length}`, cloud, { env });
    t.after(() => app.close());

    if (fixture) {
      if (!own) await app.invokeOk("player_surface_set_bounds", { x: 40, y: 40, width: 480, height: 270 });
      await app.invokeOk("player_load", { url: fixture.url, title: "Clip" });
      const pid = await programPid(app);
      assert.ok(mpvUnder(pid).length > 0, "mpv is not running");
    } else {
      const started = await startLongWork(app, playlistIds(2), 1);
      assert.ok(started.some((s) => s.ok), JSON.stringify(started));
      await sleep(500);
    }

    const ended = await endProgram(app, how, { timeoutMs: GONE_MS });
    assert.notEqual(ended.ms, null, `the program still ran ${GONE_MS} ms after ${how}`);
    assert.deepEqual(ended.left, [], "processes of the program (mpv, the web processes) outlived it");
    await restartFindsDataWhole(t, app, env);
  });
}
