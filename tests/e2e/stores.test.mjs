// The local stores through the real bridge: a start with private folders creates them,
// registers the URL scheme, and the preference and cache commands answer.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { startApp } from "./harness.mjs";

test("a first start creates its folders and answers preference and cache commands", async (t) => {
  const app = await startApp({ name: t.name });
  t.after(() => app.close());
  await app.waitForReady();
  const { dirs } = app.sandbox;
  const data = join(dirs.data, "com.brivanta.app");

  const entry = join(dirs.data, "applications", "brivanta-url-handler.desktop");
  assert.ok(existsSync(entry), "desktop entry written");
  assert.match(readFileSync(entry, "utf8"), /MimeType=x-scheme-handler\/brivanta/);

  const ok = async (cmd, args) => {
    const r = await app.invoke(cmd, args);
    assert.ok(r.ok, `${cmd}: ${r.error}`);
    return r.value;
  };

  assert.equal(await ok("prefs_get", { key: "settings.device.ui.v1" }), null);
  await ok("prefs_set", { key: "settings.device.ui.v1", value: { appearance: "dark", language: "de" } });
  const ui = await ok("prefs_get", { key: "settings.device.ui.v1" });
  assert.equal(ui.language, "de");
  assert.equal(ui.v, 1);
  assert.ok(existsSync(join(data, "prefs")), "prefs folder");

  await ok("cache_write", { key: "home.v4:guest", value: '{"rows":[]}' });
  assert.equal(await ok("cache_read", { key: "home.v4:guest" }), '{"rows":[]}');
  assert.ok(existsSync(join(data, "cache", "home.v4_guest.json")));
  assert.equal(await ok("get_cache_dir", {}), join(data, "cache"));
  const cleared = await ok("cache_clear", { scope: "all", profileId: null });
  assert.equal(cleared.scope, "all");
  assert.ok(cleared.removed >= 1);
  assert.equal(await ok("cache_read", { key: "home.v4:guest" }), null);

  const missing = await app.invoke("cache_read", {});
  assert.equal(missing.ok, false);
  assert.equal(missing.error, "invalid args `key` for command `cache_read`: command cache_read missing required key key");

  const info = await ok("get_app_info", {});
  assert.equal(info.platform, "linux");
});
