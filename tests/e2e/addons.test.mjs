// The add-on, resolver and media-source commands in the real window: each call goes through
// the page's bridge to the native commands, against the fake cloud's add-on world (a legacy
// add-on row, the debrid account endpoints).

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

const EMAIL = "addons@example.com";
const PASSWORD = "open sesame";

test("add-ons and resolvers through the bridge", async (t) => {
  const cloud = await startFakeCloud({ addonsWorld: { email: EMAIL, password: PASSWORD } });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();

  const call = async (cmd, args = {}) => {
    const answer = await app.invoke(cmd, args);
    assert.equal(answer.ok, true, `${cmd}: ${answer.error}`);
    return answer.value;
  };

  // Nothing here needs an account.
  const providers = await call("resolvers_providers");
  assert.deepEqual(providers.map((p) => p.id), [
    "realdebrid", "alldebrid", "premiumize", "torbox", "debridlink", "easydebrid", "offcloud", "debrider", "pikpak",
  ]);
  const plain = await app.invoke("addons_preview_manifest", { request: { url: cloud.legacyManifest } });
  assert.deepEqual(plain, { ok: false, error: "Manifest URL must use https://" });
  const signedOut = await call("media_sources_smoke");
  assert.equal(signedOut.profileId, null);
  assert.deepEqual(signedOut.pillars.map((p) => p.error), Array(4).fill("Not signed in"));

  const login = await app.invoke("auth_login", { email: EMAIL, password: PASSWORD });
  assert.equal(login.ok, true, login.error);

  // The list promotes the legacy row into the synchronised list first.
  const rows = await call("thirdparties_list");
  assert.equal(rows.length, 1);
  assert.equal(rows[0].source, "sync");
  assert.equal(rows[0].name, "Legacy");
  assert.equal((await cloud.addons(EMAIL)).thirdparties.length, 0);

  const off = await call("addons_set_active", {
    request: { source: rows[0].source, id: rows[0].id, packageUrl: rows[0].packageUrl, active: false },
  });
  assert.equal(off.isActive, false);
  const repair = await call("addons_repair_sync");
  assert.equal(repair.detail, "no legacy account stream add-ons to promote");

  const checked = await call("resolvers_validate", { request: { name: "Real-Debrid", credential: "rd-key-12345" } });
  assert.deepEqual(checked, { ok: true, provider: "realdebrid", username: "e2e-user", detail: null, error: null });
  const saved = await call("resolvers_upsert", {
    request: { id: null, name: "Real-Debrid", credential: "rd-key-12345", active: true, addToCloud: true, skipValidate: false },
  });
  assert.equal(saved.keyHint, "••••2345");
  assert.equal((await call("resolvers_list")).length, 1);

  const smoke = await call("media_sources_smoke");
  assert.deepEqual(smoke.pillars.map((p) => [p.id, p.ok, p.count]), [
    ["resolvers", true, 1], ["playlists", true, 0], ["addons", true, 1], ["metadata", true, 0],
  ]);
  assert.deepEqual(await call("metadatas_list"), []);

  assert.equal(await call("resolvers_delete", { id: saved.id }), null);
  assert.equal(await call("addons_delete", { request: { source: "sync", id: 0, packageUrl: rows[0].packageUrl } }), null);
  const left = await cloud.addons(EMAIL);
  assert.equal(left.sync.length, 0);
  assert.equal(left.resolvers.length, 0);
});
