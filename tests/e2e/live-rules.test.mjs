// The live screen's rules that wait for a row or end with the screen, in the real window
// against a loopback M3U list: a request to show the playing channel in its category brings
// its row to the centre of the guide and its category (the Ungrouped entry, the Hidden
// heading) into the sidebar's view even when the request also clears a search, mounts the grid
// or follows "Load more"; a category named in the address joins the recent ones; and leaving
// the screen while its channel list is still on its way, or once its guide has been asked
// for, leaves nothing behind (no guide call, no live-sort write, no player load, no surface
// call), while a new entry starts over.

import assert from "node:assert/strict";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { sleep, waitUntil } from "./harness.mjs";
import { m3uOf, startM3uWorld } from "./live-world.mjs";

/** Enters Live from the main navigation, with a fresh entry marker. */
const enterLive = (app) => app.click("Live");

/** The sidebar's element for a category name, or for the "ungrouped" or "hidden" view. */
const sidebarEntry = (category) =>
  category === "ungrouped" || category === "hidden" ? `[data-view="${category}"]` : `[data-category="${category.replace(/"/g, '\\"')}"]`;

/**
 * Where the playing row sits in the guide: its centre's distance from the middle of the grid's
 * view in pixels (null while the row is not drawn), and where the sidebar's entry (`sidebarEntry`)
 * sits (true when drawn and wholly inside the sidebar's view).
 */
const placement = (app, entry) =>
  app.driver.executeScript(
    `const scroller = (el) => { for (let p = el.parentElement; p; p = p.parentElement) if (/(auto|scroll)/.test(getComputedStyle(p).overflowY)) return p; return null; };
     const row = document.querySelector(".live-grid__row--playing");
     let off = null;
     if (row) {
       const r = row.getBoundingClientRect();
       const c = scroller(row).getBoundingClientRect();
       off = Math.round(r.top + r.height / 2 - (c.top + c.bottom) / 2);
     }
     const side = document.querySelector(".live-side " + arguments[0]);
     let inView = false;
     if (side) {
       const r = side.getBoundingClientRect();
       const c = scroller(side).getBoundingClientRect();
       inView = r.top >= c.top - 1 && r.bottom <= c.bottom + 1;
     }
     return { off, inView, query: document.querySelector('input[aria-label="Search channels"]')?.value ?? null };`,
    entry,
  );

/**
 * Scrolls the guide grid to its top and the sidebar to its bottom (or, with `sidebarTo`
 * "top", to its top), away from the playing row and from the sidebar's entry for it.
 */
const scrollAway = (app, sidebarTo = "bottom") =>
  app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const grid = document.querySelector(".live-grid");
    if (grid) grid.scrollTop = 0;
    for (const el of document.querySelectorAll(".live-side, .live-side *"))
      if (/(auto|scroll)/.test(getComputedStyle(el).overflowY)) el.scrollTop = arguments[0] === "top" ? 0 : el.scrollHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`, sidebarTo);

/**
 * Presses the now bar and waits until the playing row is centred and the sidebar's entry for
 * `category` (a name, "ungrouped" or "hidden") wholly in the sidebar's view.
 */
async function showInCategory(app, what, category) {
  await (await app.waitFor(".live-now__main")).click();
  const seen = await waitUntil(
    `${what}: the playing row centred`,
    async () => {
      const p = await placement(app, sidebarEntry(category));
      return p.off !== null && Math.abs(p.off) <= 1 && p.inView && p.query === "" ? p : null;
    },
    8_000,
  ).catch(async (e) => {
    await app.screenshot(`live-rules-${what.replace(/\W+/g, "-")}`);
    throw e;
  });
  return seen;
}

test("live TV: showing the playing channel in its category centres its row, also after a search, from an empty My Channels and after Load more", async (t) => {
  // Sixty small categories first, so "Target" lies below the sidebar's view; the playing
  // channel is row 250 of its 450.
  const groups = [...Array.from({ length: 60 }, (_, g) => [`Alpha ${String(g).padStart(2, "0")}`, 2]), ["Target", 450]];
  const app = await startM3uWorld(
    t,
    "live-focus",
    m3uOf(groups, (group, n) => (group === "Target" ? `Target ${String(n).padStart(3, "0")}` : `${group}-${n}`)),
  );
  const playing = `live:m3u:${60 * 2 + 249}`;
  await app.driver.executeScript(`location.hash = "#/live?channel=" + encodeURIComponent(${JSON.stringify(playing)})`);
  await app.waitForText(".live-now__name", "Target 249", 30_000);
  await app.waitFor(".live-grid__rows");

  // Pressed plainly: the row comes to the centre.
  await showInCategory(app, "plain", "Target");

  // A search that hides the playing channel (and its category): pressing the bar clears it.
  await scrollAway(app);
  const search = await app.driver.findElement(By.css('input[aria-label="Search channels"]'));
  await search.sendKeys("Alpha");
  await app.waitForPageText("No channels found");
  await showInCategory(app, "after a search", "Target");

  // My Channels without entries: the grid mounts on the category with the request.
  await scrollAway(app);
  await app.click("My Channels");
  await app.waitForPageText("No favorite channels yet");
  await showInCategory(app, "from an empty My Channels", "Target");

  // After "Load more" the request still centres the row.
  await scrollAway(app);
  // The rows reach the playing channel, row 250.
  assert.equal(await app.attributeOf("[data-testid=guide-grid]", "data-shown-rows"), "250");
  await app.click("Load more · 200 left");
  await waitUntil("40 more rows", async () => (await app.attributeOf("[data-testid=guide-grid]", "data-shown-rows")) === "290");
  await scrollAway(app);
  await showInCategory(app, "after Load more", "Target");
  await app.screenshot("live-rules-centred");
});

/** Forty groups of 30 channels ("Group 00" … "Group 39") and 20 channels without a group. */
const FORTY_GROUPS = [...Array.from({ length: 40 }, (_, g) => [`Group ${String(g).padStart(2, "0")}`, 30]), [null, 20]];
const fortyGroupsM3u = () => m3uOf(FORTY_GROUPS, (group, n) => `${group ?? "Loose"} ch ${String(n).padStart(2, "0")}`);

/** Clicks a category's row in the sidebar (one drawn near the top of its list). */
const chooseCategory = (app, name) =>
  app.driver.executeScript(
    `const row = document.querySelector('.live-side [data-category="' + CSS.escape(arguments[0]) + '"] .live-cat__name');
     if (!row) return false;
     row.click();
     return true;`,
    name,
  );

/** The names the sidebar's "Recent" section lists, in order. */
const recentShown = (app) =>
  app.driver.executeScript(`
    for (const section of document.querySelectorAll(".live-side__section"))
      if (section.querySelector("h3")?.textContent === "Recent") return [...section.querySelectorAll("[data-category]")].map((r) => r.dataset.category);
    return [];`);

const RECENT_KEY = "settings.device.liveRecent.v1";

test("live TV: a category named in the address joins the recent ones before the two latest, on screen and stored", async (t) => {
  const app = await startM3uWorld(t, "live-recent", fortyGroupsM3u());
  await enterLive(app);
  await app.waitForText(".live-now__name", "Group 00 ch 00", 30_000);
  for (const name of ["Group 01", "Group 02", "Group 03"]) {
    assert.ok(await chooseCategory(app, name), `${name} is drawn in the sidebar`);
    await app.waitFor(`.live-grid__row[data-channel-row="live:m3u:${Number(name.slice(-2)) * 30}"]`);
  }
  await waitUntil("three recent categories", async () => JSON.stringify(await recentShown(app)) === JSON.stringify(["Group 03", "Group 02", "Group 01"]));

  // A home rail's "View all" opens the screen on a category through the address.
  await app.click("Home");
  await app.waitForUrl(/#\/$/);
  await app.driver.executeScript('location.hash = "#/live?category=" + encodeURIComponent("Group 05")');
  const expected = ["Group 05", "Group 03", "Group 02"];
  await waitUntil("the named category first in Recent", async () => JSON.stringify(await recentShown(app)) === JSON.stringify(expected)).catch(async (e) => {
    console.log("Recent shows", JSON.stringify(await recentShown(app)));
    await app.screenshot("live-rules-recent");
    throw e;
  });
  await waitUntil("the recent categories stored", async () => JSON.stringify((await app.invokeOk("prefs_get", { key: RECENT_KEY }))?.categories) === JSON.stringify(expected));

  // The next entry reads them back.
  await app.click("Home");
  await app.waitForUrl(/#\/$/);
  await enterLive(app);
  await waitUntil("Recent on the next entry", async () => JSON.stringify(await recentShown(app)) === JSON.stringify(expected));
});

test("live TV: the now bar brings the Ungrouped entry and the Hidden heading into the sidebar's view", async (t) => {
  const app = await startM3uWorld(t, "live-views", fortyGroupsM3u());
  // A channel without a group: the Ungrouped entry lies below the forty groups. (The playing
  // rows sit mid-list so that they can be centred.)
  await app.driver.executeScript(`location.hash = "#/live?channel=" + encodeURIComponent("live:m3u:1210")`);
  await app.waitForText(".live-now__name", "Loose ch 10", 30_000);
  await app.waitFor(".live-grid__rows");
  await scrollAway(app, "top");
  await showInCategory(app, "ungrouped", "ungrouped");

  // A channel of a hidden category: the Hidden heading lies below the forty groups too.
  await scrollAway(app, "top");
  await app.click("Hide Group 10");
  await app.waitFor('.live-grid__row[data-channel-row="live:m3u:300"]');
  await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.querySelector(".live-grid").scrollTop = 15 * 45 - 40;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      document.querySelector('[data-channel-row="live:m3u:315"] .live-channel-btn').click();
      done(true);
    }));`);
  await app.waitForText(".live-now__name", "Group 10 ch 15");
  assert.ok(await chooseCategory(app, "Group 01"));
  await app.waitFor('.live-side .live-cat--on[data-category="Group 01"]');
  await scrollAway(app, "top");
  await showInCategory(app, "hidden", "hidden");
  await app.screenshot("live-rules-hidden-heading");
});

/**
 * Keeps the commands the page sends, each with the route the page was on and whether its
 * answer came; the record lives in the page until it is read.
 */
const recordCommands = (app) =>
  app.driver.executeScript(`
    const port = window.webkit.messageHandlers.brivanta;
    const post = port.postMessage;
    window.__sent = [];
    const recording = function (text) {
      let message = {};
      try { message = JSON.parse(text); } catch (_) {}
      const sent = { cmd: message.cmd, args: message.args ?? null, at: location.hash, answered: false };
      window.__sent.push(sent);
      const answer = post.call(this, text);
      const answered = () => { sent.answered = true; };
      Promise.resolve(answer).then(answered, answered);
      return answer;
    };
    try { port.postMessage = recording; } catch (_) {}
    if (port.postMessage !== recording) Object.defineProperty(port, "postMessage", { value: recording, configurable: true, writable: true });`);

const sentSince = (app, from) => app.driver.executeScript("return window.__sent.slice(arguments[0])", from);

/** What a live screen does that must not happen once it was left. */
const liveWork = (sent) =>
  sent.filter(
    ({ cmd, args }) =>
      cmd === "live_epg" ||
      cmd === "live_epg_grid" ||
      cmd === "player_load" ||
      (typeof cmd === "string" && cmd.startsWith("player_surface_")) ||
      (cmd === "prefs_set" && JSON.stringify(args ?? {}).includes("liveSort")),
  );

test("live TV: leaving the screen while its 50,000 channels load, or once its guide was asked for, leaves no work behind; a new entry starts over", async (t) => {
  const groups = Array.from({ length: 50 }, (_, g) => [`Group ${g}`, 1000]);
  const app = await startM3uWorld(t, "live-leave", m3uOf(groups, (group, n) => `${group} channel ${n}`));
  await recordCommands(app);

  // Enter, and leave for Settings once the channel list has been asked for.
  const entered = (await sentSince(app, 0)).length;
  await enterLive(app);
  await waitUntil("the channel list asked for", async () => (await sentSince(app, entered)).some((s) => s.cmd === "live_channels"), 10_000);
  await sleep(50);
  await app.driver.executeScript('location.hash = "#/settings"');
  await app.waitForUrl(/#\/settings/);
  // What leaving itself sends (the player's stop, the surface hidden) comes before the mark.
  await waitUntil("the live screen gone", () => app.driver.executeScript("return document.querySelector('[data-screen=live]') === null"));
  await app.settle();
  const left = (await sentSince(app, 0)).length;

  // The list's answer arrives, and then time enough for it to be read and tuned from.
  await waitUntil(
    "the channel list's answer",
    async () => (await sentSince(app, entered)).some((s) => s.cmd === "live_channels" && s.answered),
    60_000,
  );
  await sleep(4_000);
  const after = await sentSince(app, left);
  assert.deepEqual(liveWork(after), [], `the live screen worked on after it was left: ${JSON.stringify(after.map((s) => s.cmd))}`);

  // Entering again starts over: the list loads and the automatic tune plays a channel.
  const again = (await sentSince(app, 0)).length;
  await enterLive(app);
  await app.waitForText(".live-now__name", "Group 0 channel 0", 60_000).catch(async (e) => {
    console.log(JSON.stringify((await sentSince(app, again)).map((s) => [s.cmd, s.at])));
    await app.screenshot("live-rules-again");
    throw e;
  });
  await waitUntil("the automatic tune's load", async () => (await sentSince(app, again)).some((s) => s.cmd === "player_load"), 15_000);

  // Leaving once the grid has asked for its first rows: no guide call, now-and-next, live-sort
  // write or load follows.
  await waitUntil("the guide's first rows asked for", async () => (await sentSince(app, again)).some((s) => s.cmd === "live_epg_grid"), 15_000);
  await app.driver.executeScript('location.hash = "#/settings"');
  await app.waitForUrl(/#\/settings/);
  await waitUntil("the live screen gone", () => app.driver.executeScript("return document.querySelector('[data-screen=live]') === null"));
  await app.settle();
  const leftGuide = (await sentSince(app, 0)).length;
  await sleep(4_000);
  const afterGuide = await sentSince(app, leftGuide);
  assert.deepEqual(liveWork(afterGuide), [], `the live screen worked on after it was left: ${JSON.stringify(afterGuide.map((s) => s.cmd))}`);
});
