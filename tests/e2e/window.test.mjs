// The real window: it opens at its size with its title, shows the page from the embedded
// files, answers commands through the bridge, and takes deep links from a second start.

import assert from "node:assert/strict";
import { test } from "node:test";
import { pngSize, startApp, x11WindowsNamed } from "./harness.mjs";

async function openApp(t) {
  const app = await startApp({ name: t.name });
  t.after(() => app.close());
  await app.waitForReady();
  return app;
}

test("the window is titled Brivanta, 1280x800, and shows the page", async (t) => {
  const app = await openApp(t);
  const { driver } = app;

  assert.equal(await driver.getTitle(), "Brivanta");
  const windows = await x11WindowsNamed("Brivanta");
  assert.ok(
    windows.some((w) => w.width === 1280 && w.height === 800),
    `no 1280x800 X11 window named "Brivanta": ${JSON.stringify(windows)}`,
  );

  const rect = await driver.manage().window().getRect();
  assert.deepEqual([rect.width, rect.height], [1280, 800]);
  // Without a window manager there are no decorations: the page gets the whole window.
  const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
  assert.deepEqual(inner, [rect.width, rect.height]);

  // Without a session the profile guard sends the visitor to the guest profile choice,
  // drawn in the auth frame with the wordmark.
  await app.waitForUrl(/#\/whos-watching$/);
  const page = await driver.executeScript(`
    const logo = document.querySelector(".brand-logo img");
    return {
      lang: document.documentElement.lang,
      appearance: document.documentElement.dataset.appearance,
      logoLink: document.querySelector(".brand-logo")?.getAttribute("aria-label"),
      logo: logo && logo.complete ? [logo.naturalWidth, logo.naturalHeight] : null,
      icon: document.querySelector('link[rel="icon"]')?.getAttribute("href"),
      scheme: location.protocol,
    };`);
  assert.deepEqual(page, {
    lang: "en",
    appearance: "dark",
    logoLink: "Brivanta, Home",
    // The logo decodes only when the embedded page table answered the real PNG.
    logo: [972, 300],
    icon: "/branch/Favicon.png",
    scheme: "brivanta:",
  });

  const shot = await app.screenshot("window");
  assert.deepEqual(pngSize(shot.png), { width: inner[0], height: inner[1] });
});

test("commands answer through the real bridge, unknown names are refused", async (t) => {
  const app = await openApp(t);
  const cases = [
    // [command, arguments, expected answer fields | expected error text]
    ["ping", { echo: "e2e" }, { ok: true, echo: "e2e" }],
    ["ping", {}, { ok: true, echo: null }],
    ["ping", { echo: null }, { ok: true, echo: null }],
    ["nope_x", {}, "Command nope_x not found"],
    ["Ping", {}, "Command Ping not found"],
    ["ping ", {}, "Command ping  not found"],
  ];
  for (const [cmd, args, expected] of cases) {
    const answer = await app.invoke(cmd, args);
    if (typeof expected === "string") {
      assert.deepEqual(answer, { ok: false, error: expected }, `${JSON.stringify(cmd)} should be refused`);
    } else {
      assert.equal(answer.ok, true, `${cmd} ${JSON.stringify(args)} failed: ${answer.error}`);
      assert.deepEqual({ ok: answer.value.ok, echo: answer.value.echo }, expected);
      assert.equal(typeof answer.value.serverTsMs, "number");
    }
  }
});

test("deeply nested arguments are refused and the bridge keeps answering", async (t) => {
  const app = await openApp(t);
  for (const depth of [10_000, 100_000]) {
    const answer = await app.driver.executeAsyncScript(
      `const [depth, done] = arguments;
       let v = 0;
       for (let i = 0; i < depth; i++) v = [v];
       Promise.resolve()
         .then(() => window.__BRIVANTA__.invoke("ping", { deep: v }))
         .then(() => done({ ok: true }), (e) => done({ ok: false, error: typeof e === "string" ? e : String((e && e.message) || e) }));`,
      depth,
    );
    assert.deepEqual(answer, { ok: false, error: "Malformed bridge call" }, `depth ${depth}`);
    const ping = await app.invoke("ping", { echo: "after" });
    assert.equal(ping.ok, true, `ping after depth ${depth}: ${ping.error}`);
    assert.equal(ping.value.echo, "after");
  }
});

test("a second start hands a brivanta link to the running page and ends with 0", async (t) => {
  const app = await openApp(t);
  // No profile is chosen yet, so a link that parses waits in the pending store.
  const pending = () => app.driver.executeScript('return sessionStorage.getItem("brivanta.pendingDeepLink")');

  const run = await app.secondStart(["brivanta://detail/tmdb:movie:603"]);
  assert.deepEqual([run.code, run.timedOut], [0, false], `second start: ${run.stderr}`);
  await app.driver.wait(async () => (await pending()) === "/detail/tmdb%3Amovie%3A603", 10_000, "link not pending");

  // Not exactly one brivanta link, or one that names no route: the second start still ends
  // with 0, and the pending link stays as it was.
  const ignored = [
    ["brivanta://detail/1", "brivanta://detail/2"],
    ["https://example.com"],
    [],
    ["brivanta://settings"],
  ];
  for (const args of ignored) {
    const r = await app.secondStart(args);
    assert.deepEqual([r.code, r.timedOut], [0, false], `second start ${JSON.stringify(args)}: ${r.stderr}`);
  }

  // A final link handed over after them shows that none of the ignored starts changed anything.
  assert.equal((await app.secondStart(["brivanta://search?q=blade%20runner"])).code, 0);
  await app.driver.wait(async () => (await pending()) === "/search?q=blade%20runner", 10_000, "second link not pending");
  assert.match(await app.driver.getCurrentUrl(), /#\/whos-watching$/);
  await app.screenshot("deep-link");
});
