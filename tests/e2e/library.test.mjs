// The watch state through the real bridge: the tracker sync kick answers, and a signed-in
// profile marks an episode watched and reads its watched list back from the fake cloud service.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

test("the sync kick answers and a watched toggle round-trips through the cloud service", async (t) => {
  const cloud = await startFakeCloud({
    accounts: [
      {
        email: "ann@example.com",
        password: "correct horse",
        profiles: [{ id: "p-main", name: "Main", default: true }],
      },
    ],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();

  const ok = (cmd, args) => app.invokeOk(cmd, args);
  assert.deepEqual(await ok("tracker_sync_kick", {}), { status: "idle" });
  await ok("auth_login", { email: "ann@example.com", password: "correct horse" });
  await ok("auth_select_profile", { profileId: "p-main", pin: null });
  assert.match((await ok("tracker_sync_kick", {})).status, /^(started|busy)$/);

  const request = { type: "series", tmdb: "1399", imdb: null, season: 1, episode: 2, add: true };
  const marked = await ok("watched_toggle", { request });
  assert.deepEqual(marked, [
    {
      id: "tmdb:tv:1399",
      title: "Untitled",
      poster: "",
      type: "series",
      overview: "",
      tmdb: "1399",
      season: 1,
      episode: 2,
      markedAt: 0,
    },
  ]);
  assert.deepEqual(await ok("watched_list", {}), marked);

  const blank = await app.invoke("watched_toggle", { request: { ...request, tmdb: " " } });
  assert.equal(blank.ok, false);
  assert.equal(blank.error, "tmdb id required");
});
