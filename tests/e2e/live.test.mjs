// Live TV in the real window against a loopback Xtream panel with its guide and the fake cloud
// account: the Primary playlist is imported with its progress shown, the live screen lists the
// channels with now and next, the guide grid scrolls to channels of its second batch, a
// favourite channel goes to the account, comes back after a restart together with one another
// device added, and a channel plays in the video surface. A channel list of many megabytes
// reaches the page whole, read from its list and then from the cache.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { REPO_ROOT, sleep, startApp, waitUntil } from "./harness.mjs";
import { forceUpdate, m3uPrimarySeed } from "./live-world.mjs";
import { colours, grab, playerFixture, run } from "./media.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";
const PLAYLIST_ID = 5;
const NEWS = Array.from({ length: 45 }, (_, i) => 101 + i);
const SPORTS = [201, 202];
const channelId = (stream) => `live:${PLAYLIST_ID}:${stream}`;
const nameOf = (stream) => (stream < 200 ? `News ${stream}` : `Sports ${stream}`);

/** XMLTV time "YYYYMMDDHHMMSS +0000". */
function guideTime(sec) {
  return `${new Date(sec * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14)} +0000`;
}

/** Hourly programmes around now: "Before N", "Now N" (the current one), "Next N", "After N", "Late N". */
function guide(streams) {
  const hour = Math.floor(Date.now() / 3_600_000) * 3600;
  const slots = ["Before", "Now", "Next", "After", "Late"];
  let doc = '<?xml version="1.0"?>\n<tv>\n';
  for (const s of streams)
    slots.forEach((word, i) => {
      const start = hour + (i - 1) * 3600;
      doc += `<programme start="${guideTime(start)}" stop="${guideTime(start + 3600)}" channel="c${s}.tv"><title>${word} ${s}</title></programme>\n`;
    });
  return `${doc}</tv>\n`;
}

function seed(clip) {
  const streams = [...NEWS, ...SPORTS].map((s) => ({
    stream_id: s,
    name: nameOf(s),
    epg_channel_id: `c${s}.tv`,
    category_id: s < 200 ? "1" : "2",
  }));
  return {
    accounts: [
      {
        email: EMAIL,
        password: PASSWORD,
        displayName: "Ann",
        profiles: [{ id: "p-main", name: "Main", default: true }],
        playlists: [
          {
            xcapi_id: PLAYLIST_ID,
            name_collection: "E2E Panel",
            url: "{iptv}",
            username: "user",
            password: "secret",
            playlist_type: "xc_api",
            is_primary_live_tv: true,
            enabled_as_media_source: false,
            is_active: true,
          },
        ],
      },
    ],
    iptv: {
      panel: {
        "": { user_info: { auth: 1, status: "Active", username: "user" }, server_info: { url: "127.0.0.1" } },
        get_live_categories: [
          { category_id: "1", category_name: "News" },
          { category_id: "2", category_name: "Sports" },
        ],
        get_live_streams: streams,
        get_vod_categories: [],
        get_vod_streams: [],
        get_series_categories: [],
        get_series: [],
      },
      files: { "/xmltv.php": guide([...NEWS, ...SPORTS]) },
      // The guide answers slowly, so the import's progress stays on screen for a while.
      delays: { "/xmltv.php": 2500 },
      clip,
    },
  };
}

const go = (app, path) => app.driver.executeScript(`location.hash = ${JSON.stringify(`#${path}`)}`);

/** The texts of the guide row's programme cells. */
const cellsOf = (app, stream) =>
  app.driver.executeScript(
    `const row = document.querySelector('[data-channel-row="${channelId(stream)}"]');
     return row ? [...row.querySelectorAll(".live-cell")].map((c) => [c.textContent, c.classList.contains("live-cell--current")]) : null;`,
  );

/** The channel ids of the guide rows drawn now, in order. */
const guideRows = (app) => app.driver.executeScript('return [...document.querySelectorAll("[data-channel-row]")].map((r) => r.dataset.channelRow)');

/** Every channel id the guide lists, in order, read by scrolling through its windowed rows. */
const guideList = (app) => app.readWindowedList(".live-grid__rows", "[data-channel-row]", "(row) => row.dataset.channelRow");

test("live TV: import, channels with now and next, the guide grid, an account favourite across a restart, and playback", async (t) => {
  const fixture = await playerFixture(t);
  const cloud = await startFakeCloud(seed(fixture.clip));
  t.after(() => cloud.stop());
  const env = { ...cloud.env, PATH: fixture.path };
  // A short sandbox name: the mpv socket path must fit a Unix socket address.
  let app = await startApp({ name: "live", env });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  // The Primary playlist's import, with its progress toast and the finish toast.
  await forceUpdate(app, "E2E Panel");
  // Toasts come and go while the job reports, so their titles are read in one go each time.
  const toastTitles = () => app.driver.executeScript('return [...document.querySelectorAll(".toast__title")].map((t) => t.textContent)');
  await waitUntil("the import's progress toast", async () => (await toastTitles()).includes("Updating “E2E Panel”"), 15_000);
  await app.screenshot("live-import-progress");
  await app.waitForPageText("Update completed", 30_000);

  // Live TV tunes the first channel by itself and lists its category with now and next.
  await app.click("Live");
  await app.waitFor("[data-screen=live] .live-now", 20_000);
  await app.waitForText(".live-now__name", "News 101");
  await app.waitForText(".live-now__title", "Now 101", 15_000);
  const cells = await waitUntil("the guide of News 101", async () => {
    const c = await cellsOf(app, 101);
    return c && c.length >= 3 ? c : null;
  });
  const current = cells.findIndex(([, on]) => on);
  assert.ok(current >= 0, `no current programme in ${JSON.stringify(cells)}`);
  assert.match(cells[current][0], /^Now 101 · \d\d:\d\d–\d\d:\d\d$/);
  assert.match(cells[current + 1][0], /^Next 101 · /);
  const listed = await guideList(app);
  assert.equal(listed.count, NEWS.length);
  assert.deepEqual(listed.values, NEWS.map(channelId));
  // The guide draws the rows near its view, not all 45.
  const drawn = (await guideRows(app)).length;
  assert.ok(drawn > 0 && drawn < NEWS.length, `the guide draws ${drawn} of ${NEWS.length} rows`);

  // The grid scrolls down to the last channel, whose programmes came in the second batch of 40.
  const scrolled = await app.driver.executeScript(`
    const grid = document.querySelector("[data-testid=guide-grid]");
    const before = grid.scrollHeight > grid.clientHeight;
    grid.scrollTop = grid.scrollHeight;
    return before && grid.scrollTop > 0;`);
  assert.ok(scrolled, "the guide grid does not scroll");
  await waitUntil("the last channel's programmes", async () => (await cellsOf(app, 145))?.some(([text]) => text.startsWith("Now 145")));
  await app.screenshot("live-guide-scrolled");

  // A favourite channel: shown in My Channels and written to the account. Its row is drawn
  // once the guide is scrolled back up to it.
  await waitUntil("News 120 in view", () =>
    app.driver.executeScript(`
      if (document.querySelector('[data-channel-row="${channelId(120)}"]')) return true;
      const grid = document.querySelector("[data-testid=guide-grid]");
      grid.scrollTop -= grid.clientHeight / 2;
      return false;`),
  );
  const star = await app.control("Favorite News 120");
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', star);
  await star.click();
  await app.control("Unfavorite News 120");
  const pushed = await waitUntil("the favourite at the account", async () => {
    const sync = await cloud.liveSync(EMAIL);
    return sync.entries.find((e) => e.channels?.some((c) => c.channelId === "120")) ?? null;
  });
  assert.deepEqual(pushed.channels, [{ category: "1", channelId: "120" }]);
  assert.equal(pushed.profileId, "p-main");
  // The device counts the push as settled a moment after the account has it. A window closed
  // in between still owes the push after the restart, and that push carries this device's
  // older lists over the other device's below, so the test waits for the settled copy.
  const copyKey = `settings.profile.p-main.playlistLive.${cloud.iptv.replace(/[/\\:]/g, "_")}.v1`;
  await waitUntil("the push settled on the device", async () => ((await app.invokeOk("prefs_get", { key: copyKey }))?.pending === false ? true : null));
  // Another device adds a second favourite to the same account record.
  await cloud.setLiveSync(EMAIL, [{ ...pushed, channels: [{ category: "1", channelId: "121" }, ...pushed.channels] }]);

  // After a restart both favourites show, in the account's order, and the last channel plays.
  const sandbox = app.sandbox;
  await app.close({ keepSandbox: true });
  app = await startApp({ name: "live", env, sandbox });
  await app.waitForReady();
  await go(app, "/live");
  await app.waitForText(".live-now__name", "News 101", 20_000);
  await app.click("My Channels");
  await waitUntil("My Channels from the account", async () => {
    const rows = await guideRows(app);
    return rows.join() === [channelId(121), channelId(120)].join() ? rows : null;
  });

  // The wait plate gives way to the video in the surface over the video area.
  await app.waitForText(".live-player-bar .badge--live", "Live");
  await waitUntil("the wait plate to leave", async () => app.driver.executeScript('return document.querySelector(".live-plate") === null'), 40_000);
  const rect = await app.driver.executeScript(
    'const r = document.querySelector("[data-testid=video-area]").getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round);',
  );
  const [x, y, w, h] = rect;
  let shot;
  for (let tries = 0; tries < 100; tries++) {
    shot = await grab(x + 8, y + 8, Math.min(w, 400) - 16, Math.min(h, 240) - 16);
    if (colours(shot) > 20) break;
    await sleep(100);
  }
  await mkdir(join(REPO_ROOT, "artifacts", "e2e"), { recursive: true });
  await run("import", ["-window", "root", "-crop", "1280x800+0+0", join(REPO_ROOT, "artifacts", "e2e", "live-playing.png")]);
  assert.ok(colours(shot) > 20, "no video inside the live video area");

  // The screen fits its window at both sizes: the sidebar and the guide scroll on their own.
  await app.assertFits("the live screen");
  await app.screenshot("live-screen");
  await app.resize(1024, 640);
  await app.assertFits("the live screen");
  await app.screenshot("live-screen-1024x640");
  await app.resize(1280, 800);

  // F: the video fills the window above the player bar; no header, sidebar or guide.
  await app.driver.executeScript("document.activeElement && document.activeElement.blur && document.activeElement.blur()");
  await app.driver.actions().sendKeys("f").perform();
  await app.waitFor(".live-screen--full");
  await app.settle();
  const full = await app.driver.executeScript(`
    const shows = (css) => [...document.querySelectorAll(css)].some((el) => el.getClientRects().length > 0);
    const r = document.querySelector("[data-testid=video-area]").getBoundingClientRect();
    const bar = document.querySelector(".live-player-bar").getBoundingClientRect();
    return { header: shows(".main-header"), side: shows(".live-side"), guide: shows(".live-guide"),
      video: [r.left, r.top, r.width, r.bottom].map(Math.round), bar: Math.round(bar.bottom), window: [innerWidth, innerHeight] };`);
  assert.deepEqual([full.header, full.side, full.guide], [false, false, false], `parts show in full screen: ${JSON.stringify(full)}`);
  assert.deepEqual(full.video.slice(0, 3), [0, 0, full.window[0]], `the video does not span the window: ${JSON.stringify(full)}`);
  assert.ok(full.video[3] >= full.window[1] * 0.8 && full.bar <= full.window[1], `the video and the bar do not fill the window: ${JSON.stringify(full)}`);
  await app.assertFits("the live screen in full screen");
  await app.screenshot("live-fullscreen");
  await app.driver.actions().sendKeys("\uE00C").perform();
  await app.driver.wait(
    () => app.driver.executeScript('return document.querySelector(".main-header").getClientRects().length > 0'),
    5000,
    "Escape leaves the header hidden",
  );
});

test("live TV: a channel list of many megabytes reaches the page whole, read and then from the cache", async (t) => {
  const count = 25_000;
  const tricky = 'Caf\u00e9 "quoted" \\ \u6771\u4eac \u{1F600} \u2028 end';
  let m3u = '#EXTM3U\n';
  for (let i = 0; i < count; i++) {
    const name = i === 7 ? tricky : `Channel ${i}`;
    m3u += `#EXTINF:-1 tvg-id="c${i}.tv" group-title="Group ${i % 20}",${name}\n{iptv}/live/m/${i}.ts\n`;
  }
  const cloud = await startFakeCloud(m3uPrimarySeed({ email: EMAIL, password: PASSWORD, playlistId: 6, name: "Big List", path: "/big.m3u", m3u }));
  t.after(() => cloud.stop());
  const app = await startApp({ name: "live-large", env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");
  const read = await app.invokeOk("live_channels");
  assert.equal(read.source, "m3u");
  assert.equal(read.channels.length, count);
  assert.deepEqual(read.channels[7], {
    id: "live:m3u:7",
    name: tricky,
    streamId: 7,
    url: `${cloud.iptv}/live/m/7.ts`,
    candidates: [`${cloud.iptv}/live/m/7.ts`],
    epgChannelId: "c7.tv",
    group: "Group 7",
    categoryId: "Group 7",
  });
  assert.equal(read.groups.length, 20);
  // The second call names the tag of the first answer, which changed (its source): it comes
  // whole. A third call of the unchanged list is answered with the value the page kept, and
  // what crosses the bridge for it is a few bytes. The page keeps the last few answers only,
  // so the calls are made once Home, just opened, has no call of its own on the way (its
  // answers would take the kept places), within 15 s.
  const again = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const port = window.webkit.messageHandlers.brivanta;
    const post = port.postMessage;
    const sizes = [];
    let open = 0;
    let lastPost = performance.now();
    const counting = function (text) {
      const answer = post.call(this, text);
      open++;
      lastPost = performance.now();
      answer.then(() => open--, () => open--);
      if (JSON.parse(text).cmd === "live_channels") answer.then((reply) => sizes.push(reply.length), () => undefined);
      return answer;
    };
    try { port.postMessage = counting; } catch (_) {}
    if (port.postMessage !== counting) Object.defineProperty(port, "postMessage", { value: counting, configurable: true, writable: true });
    (async () => {
      const waitFrom = performance.now();
      while ((open > 0 || performance.now() - lastPost < 1000) && performance.now() - waitFrom < 15000)
        await new Promise((r) => setTimeout(r, 100));
      const second = await window.__BRIVANTA__.invoke("live_channels", {});
      const third = await window.__BRIVANTA__.invoke("live_channels", {});
      port.postMessage = post;
      done({ sizes, kept: second === third, source: second.source, channels: second.channels });
    })().catch((e) => done({ error: String(e) }));`);
  assert.equal(again.error, undefined);
  assert.equal(again.source, "cache:Big List");
  assert.deepEqual(again.channels, read.channels);
  assert.equal(again.kept, true);
  assert.equal(again.sizes.length, 2);
  assert.ok(again.sizes[0] > 1_000_000, `the changed answer came whole (${again.sizes[0]} characters)`);
  assert.ok(again.sizes[1] < 100, `the unchanged answer was not sent again (${again.sizes[1]} characters)`);
});
