// The local stores through the real bridge: a start with private folders creates them,
// registers the URL scheme, and the preference and cache commands answer.

import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { chmod, mkdir, utimes, writeFile } from "node:fs/promises";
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

  const ok = (cmd, args) => app.invokeOk(cmd, args);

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

test("a start makes the data folder private and removes temporary files no writer owns", async (t) => {
  const files = {
    prefs: "prefs/settings.device.ui.v1.json",
    page: "cache/home.v4_guest.json",
    staleTmp: "prefs/settings.device.ui.v1.json.0123456789abcdef.tmp",
    staleCacheTmp: "cache/playlist/p1_live.json.fedcba9876543210.tmp",
    otherTmp: "cache/notes.tmp",
  };
  let data;
  const app = await startApp({
    name: t.name,
    prepare: async ({ dirs }) => {
      data = join(dirs.data, "com.brivanta.app");
      for (const dir of ["", "prefs", "cache", "cache/playlist"]) {
        await mkdir(join(data, dir), { recursive: true });
        await chmod(join(data, dir), 0o755);
      }
      const hourAgo = new Date(Date.now() - 3600_000);
      for (const name of Object.values(files)) {
        await writeFile(join(data, name), "{}", { mode: 0o644 });
        await chmod(join(data, name), 0o644);
        await utimes(join(data, name), hourAgo, hourAgo);
      }
    },
  });
  t.after(() => app.close());
  await app.waitForReady();
  const mode = (name) => statSync(join(data, name)).mode & 0o777;
  for (const dir of ["", "prefs", "cache", "cache/playlist"]) assert.equal(mode(dir), 0o700, `folder ${dir || "data"}`);
  for (const name of [files.prefs, files.page, files.otherTmp]) assert.equal(mode(name), 0o600, name);
  assert.ok(!existsSync(join(data, files.staleTmp)), "stale preference temporary file removed");
  assert.ok(!existsSync(join(data, files.staleCacheTmp)), "stale playlist cache temporary file removed");

  const written = await app.invoke("cache_write", { key: "home.v4:kid", value: "{}" });
  assert.ok(written.ok, written.error);
  assert.equal(mode("cache/home.v4_kid.json"), 0o600);
});
