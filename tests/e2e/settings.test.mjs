// The settings and media-sources screens in the real window against one fake world: the
// cloud service with one signed-in profile, a TLS stream add-on, the debrid key checks, an
// Xtream panel and Trakt's device sign-in. Each journey goes through the page's controls;
// what the program stored is read back through the bridge or from the fake. The update
// prompt has a window of its own whose endpoints file adds a loopback update server and the
// updater key of a key pair made here.

import assert from "node:assert/strict";
import { generateKeyPairSync, randomBytes } from "node:crypto";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./harness.mjs";
import { fillNewXtreamPlaylist, go, input, press, startSettingsWorld, type } from "./settings-world.mjs";

const EMAIL = "settings@example.com";
const PASSWORD = "open sesame";

let cloud;
let app;

before(async () => {
  ({ cloud, app } = await startSettingsWorld({
    name: "settings",
    email: EMAIL,
    password: PASSWORD,
    env: { BRIVANTA_TRAKT_CLIENT_ID: "e2e-trakt-id", BRIVANTA_TRAKT_CLIENT_SECRET: "e2e-trakt-secret" },
  }));
});

after(async () => {
  await app?.close();
  await cloud?.stop();
});

/** Chooses a value of a selection the way a user's choice reaches React: value set, then a change event. */
async function choose(caption, value) {
  const el = await input(app, caption);
  await app.driver.executeScript(
    `const [el, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(el, value);
     el.dispatchEvent(new Event("change", { bubbles: true }));`,
    el,
    value,
  );
}

/** Waits until the stored preference under `key` passes `check`, and answers it. */
async function storedPref(key, check) {
  let value = null;
  await app.driver.wait(async () => check((value = await app.invokeOk("prefs_get", { key })) ?? {}), 10_000, `${key} never stored`);
  return value;
}

async function cloudState(check, what) {
  let state = null;
  const deadline = Date.now() + 10_000;
  while (!check((state = await cloud.state(EMAIL)))) {
    if (Date.now() > deadline) assert.fail(`the account never showed ${what}: ${JSON.stringify(state)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return state;
}

test("a playback and a subtitle setting are stored for the profile on this device", async () => {
  await go(app, "/settings/playback", "Auto Play");
  await app.click("Auto Play");
  await choose("Maximum file size", "4096");
  const playback = await storedPref("settings.profileDevice.p-main.playback.v1", (r) => r.maxFileSizeMb === 4096);
  assert.equal(playback.autoPlay, false);
  assert.equal(playback.selectionMode, "best");
  await app.screenshot("settings-playback");

  await go(app, "/settings/subtitles", "Text style");
  await choose("Preferred", "de");
  await app.click("Size higher");
  const subtitle = await storedPref("settings.profileDevice.p-main.subtitle.v1", (r) => r.style?.sizePercent === 105);
  assert.equal(subtitle.preferredLang, "de");
  assert.equal(subtitle.style.size, 58);
  await app.waitForPageText("105%");
  await app.screenshot("settings-subtitles");
});

test("an add-on installs from its manifest", async () => {
  await go(app, "/media-sources/addons", "Install manifest");
  await app.waitForPageText("No sync packages yet");
  await type(app, "Manifest URL", cloud.addonManifest);
  await app.click("Preview");
  await app.waitForPageText("E2E Streams v1.2.0");
  await app.click("Install");
  await app.waitForPageText("Installed “E2E Streams” → sync packages");
  await app.waitForPageText("· sync · active");
  const state = await cloudState((s) => s.sync?.length === 1, "the installed add-on");
  assert.equal(state.sync[0].name, "E2E Streams");
  await app.screenshot("settings-addons");
});

test("a resolver key is checked: a refused key stays out, a valid one is saved", async () => {
  await go(app, "/media-sources/resolvers", "No resolvers yet");
  await app.click("Add resolver");
  await choose("Provider", "alldebrid");
  await type(app, "API key", "bad-key-0000");
  await app.click("Validate");
  await app.waitForText(".settings-form .error-line", (t) => t.includes("The auth apikey is invalid"));
  await app.click("Save");
  await app.waitForText(".error-line", (t) => t.includes("The auth apikey is invalid"));
  assert.deepEqual((await cloud.state(EMAIL)).resolvers, []);

  await choose("Provider", "realdebrid");
  await type(app, "API key", "rd-key-12345");
  await app.click("Validate");
  await app.waitForText(".settings-form .notice-line", (t) => t.startsWith("OK — e2e-user"));
  await app.click("Save");
  await app.waitForPageText("Saved realdebrid (active=true, add_to_cloud=true)");
  await app.waitForPageText("Used for Play resolve · add_to_cloud on · key ••••2345");
  const state = await cloudState((s) => s.resolvers?.length === 1, "the saved resolver");
  assert.equal(JSON.stringify(state.resolvers).includes("rd-key-12345"), true, "the service keeps the key");
  await app.screenshot("settings-resolvers");
});

test("an Xtream playlist is added as Secondary and then made Primary", async () => {
  await fillNewXtreamPlaylist(app, "E2E Panel", cloud.xtreamPanel);
  await (await input(app, "Make Primary")).click();
  await app.click("Validate");
  await app.waitFor(".settings-form .notice-line");
  await app.click("Add");
  await app.waitForPageText("Added “E2E Panel” · Secondary — watch progress toast below");
  await app.waitForPageText("Xtream Codes · Secondary");
  let state = await cloudState((s) => s.playlists?.[0]?.enabled_as_media_source === true, "the new Secondary playlist");
  assert.equal(state.playlists[0].is_primary_live_tv, false);
  assert.equal(JSON.stringify(state.playlists).includes(cloud.xtreamPanel.replace("http://", "")), true);

  await app.click("Actions");
  await press(app, "Set as Primary");
  await app.waitForPageText("“E2E Panel” is now Primary — Live will rebind");
  await app.waitForPageText("Xtream Codes · Primary");
  state = await cloudState((s) => s.playlists?.[0]?.is_primary_live_tv === true, "the Primary playlist");
  await app.screenshot("settings-playlists");
});

test("Trakt connects through its device sign-in", async () => {
  await go(app, "/media-sources/metadata", "Active tracker: None — using TMDB");
  await app.click("Connect");
  await app.waitForText(".device-code", "E2E-CODE");
  await app.waitForPageText("Waiting for approval…");
  await app.screenshot("settings-tracker-code");
  await app.waitForPageText("Active tracker: trakt", 20_000);
  await app.waitForPageText("connected · active");
  const state = await cloudState((s) => s.metadatas?.length === 1, "the Trakt connection");
  assert.equal(state.metadatas[0].name, "trakt");
  assert.equal(state.metadatas[0].is_active, true);
});

test("a manual update check shows the updater's answer and can be closed", async () => {
  await go(app, "/settings/about", "Version: ");
  await app.click("Check for updates");
  await app.waitForText(".update-card .error-line", (t) => t.startsWith("The updater public key is not configured"));
  await app.screenshot("settings-update-check");
  await app.click("Close");
  await app.driver.wait(async () => !(await app.pageText()).includes("updater public key"), 10_000, "the dialog stays");
});

/** The updater key of a fresh Ed25519 key pair: base64 of a minisign public-key file. */
function updaterKey() {
  const { publicKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const record = Buffer.concat([Buffer.from("Ed"), randomBytes(8), raw]);
  return Buffer.from(`untrusted comment: minisign public key\n${record.toString("base64")}\n`).toString("base64");
}

/** A loopback update server: "/desktop-version" answers `manifest`; `checks` counts the asks. */
async function startUpdateServer() {
  const updates = { manifest: null, checks: 0 };
  const server = createServer((req, res) => {
    if (req.url !== "/desktop-version") return res.writeHead(404).end();
    updates.checks += 1;
    res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(updates.manifest));
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  updates.origin = `http://127.0.0.1:${server.address().port}`;
  updates.close = () => new Promise((done) => {
    server.closeAllConnections();
    server.close(done);
  });
  return updates;
}

const NOTES = "Faster start and a new programme guide";

function desktopVersion(origin, severity) {
  return {
    version: "1.1.0",
    build: 131,
    severity,
    notes: NOTES,
    targets: { "linux-x86_64": { url: `${origin}/setup.run`, signature: "untrusted comment: not installed here" } },
  };
}

/** The texts of the buttons on the update card. */
function updateButtons(app) {
  return app.driver.executeScript(`return [...document.querySelectorAll(".update-card button")].map((b) => b.textContent.trim())`);
}

/** Whether the update card is drawn. */
function updateCardShown(app) {
  return app.driver.executeScript(`return document.querySelector(".update-card") !== null`);
}

test("a newer build from the update server is offered at start, Later keeps it away, a required one stays", async () => {
  const updates = await startUpdateServer();
  updates.manifest = desktopVersion(updates.origin, "optional");
  const dir = await mkdtemp(join(tmpdir(), "brivanta-e2e-update-"));
  const endpoints = { ...JSON.parse(await readFile(cloud.endpoints, "utf8")), update: updates.origin, updaterKey: updaterKey() };
  await writeFile(join(dir, "endpoints.json"), JSON.stringify(endpoints));
  const own = await startApp({ name: "settings-update", env: { BRIVANTA_ENDPOINTS_FILE: join(dir, "endpoints.json") } });
  try {
    await own.waitForReady();
    await own.waitForText(".update-card h2", "Update available", 20_000);
    await own.waitForText(".update-card p", (t) => t.endsWith("→ 1.1.0 (build 131)"));
    await own.waitForText(".update-card__notes", NOTES);
    assert.deepEqual(await updateButtons(own), ["Update now", "Later"]);
    await own.screenshot("settings-update-prompt");

    await own.click("Later");
    await own.driver.wait(async () => !(await updateCardShown(own)), 10_000, "the prompt stays");
    assert.equal(await own.invokeOk("cache_read", { key: "update.skipBuild" }), "131");

    // A new page runs a new automatic check; the build put off is not offered again.
    const seen = updates.checks;
    await own.driver.navigate().refresh();
    await own.waitForReady();
    await own.driver.wait(async () => updates.checks > seen, 10_000, "no automatic check after the reload");
    const offeredAgain = await own.driver
      .wait(() => updateCardShown(own), 2_000)
      .then(() => true, () => false);
    assert.equal(offeredAgain, false, "the build put off was offered again");

    // The same build made required ignores the postponement and cannot be dismissed.
    updates.manifest = desktopVersion(updates.origin, "required");
    await own.driver.navigate().refresh();
    await own.waitForReady();
    await own.waitForText(".update-card h2", "Update required", 20_000);
    assert.deepEqual(await updateButtons(own), ["Update now"]);
    await own.screenshot("settings-update-required");
  } finally {
    await own.close();
    await updates.close();
    await rm(dir, { recursive: true, force: true });
  }
});

// Every settings and media-sources screen, the lab and the sources screen, as a person first
// sees them at the window's own size: a screenshot each, and nothing cut off at the sides.
test("every settings, media-sources, lab and sources screen draws inside the window at 1280×800", async () => {
  const screens = [
    ["/settings", "settings-hub"],
    ["/settings/account", "settings-account"],
    ["/settings/catalogs", "settings-catalogs"],
    ["/settings/content", "settings-content"],
    ["/settings/live-tv", "settings-live-tv"],
    ["/settings/audio-video", "settings-audio-video"],
    ["/settings/appearance", "settings-appearance"],
    ["/settings/storage", "settings-storage"],
    ["/settings/about", "settings-about"],
    ["/settings/developer", "settings-developer"],
    ["/settings/profiles", "settings-profiles"],
    ["/settings/devices", "settings-devices"],
    ["/media-sources", "media-sources-hub"],
    ["/media-sources/metadata", "media-sources-metadata"],
    ["/media-sources/sync", "media-sources-sync"],
    ["/lab", "lab"],
    ["/sources/tmdb%3Amovie%3A603?season=1&episode=1", "sources"],
  ];
  const problems = [];
  for (const [route, name] of screens) {
    await app.driver.executeScript(`location.hash = ${JSON.stringify(route)}`);
    await app.waitFor("main h1, main h2, main .sources-screen");
    await app.driver.wait(async () => !/Loading|Checking/.test(await app.pageText()), 10_000).catch(() => undefined);
    await app.screenshot(name);
    for (const p of await app.layoutProblems(undefined, { vertical: false })) problems.push(`${route}: ${p}`);
  }
  assert.deepEqual(problems, []);
});
