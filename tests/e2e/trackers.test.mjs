// The tracker commands through the real bridge: the sync kick and the pending sign-in answer,
// signed out and signed in, against the fake cloud service.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

test("the tracker sync kick and the pending sign-in answer", async (t) => {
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
  assert.equal(await ok("metadata_connect_pending", {}), null);
  assert.equal(await ok("metadata_connect_cancel", {}), null);
  assert.deepEqual(await ok("metadata_connect_poll", {}), { status: "idle", message: null, items: [] });

  await ok("auth_login", { email: "ann@example.com", password: "correct horse" });
  await ok("auth_select_profile", { profileId: "p-main", pin: null });
  const kicked = await ok("tracker_sync_kick", {});
  assert.ok(["started", "busy"].includes(kicked.status), JSON.stringify(kicked));

  const unknown = await app.invoke("metadata_connect_start", { provider: "plex" });
  assert.equal(unknown.ok, false);
  assert.equal(unknown.error, "Unknown tracker.");
});
