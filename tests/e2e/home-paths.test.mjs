// Home keeps the user's place in the real window: Home scrolled deep, a title opened from a
// rail there, Back — Home is drawn again where it was left, also when the live rails above
// the catalogue rails come back after the feed's rows.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp, waitUntil } from "./harness.mjs";
import { m3uOf, m3uPrimarySeed } from "./live-world.mjs";

// Enough titles for full rails, so that Home is several screens tall.
const movies = Array.from({ length: 12 }, (_, i) => ({
  id: 700 + i,
  title: `Movie ${i + 1}`,
  poster_path: `/m${i}.jpg`,
  backdrop_path: `/m${i}-wide.jpg`,
  release_date: "2021-05-01",
  vote_average: 7.5,
  genre_ids: [28],
  overview: "A film.",
}));
const shows = Array.from({ length: 12 }, (_, i) => ({
  id: 1400 + i,
  name: `Show ${i + 1}`,
  poster_path: `/s${i}.jpg`,
  first_air_date: "2022-02-01",
  vote_average: 8.1,
  genre_ids: [18],
  overview: "A series.",
}));
const list = (results) => ({ page: 1, total_pages: 1, total_results: results.length, results });
const tmdb = {
  "trending/movie/day": list(movies),
  "trending/tv/day": list(shows),
  "movie/now_playing": list(movies),
  "tv/airing_today": list(shows),
  "movie/top_rated": list(movies),
  "tv/top_rated": list(shows),
};
for (const m of movies) {
  tmdb[`movie/${m.id}`] = { ...m, genres: [{ id: 28, name: "Action" }], runtime: 100, credits: { cast: [], crew: [] }, videos: { results: [] }, external_ids: {} };
  tmdb[`movie/${m.id}/recommendations`] = list([]);
}

const DEEP = 1400;
const scrollY = (app) => app.driver.executeScript("return Math.round(window.scrollY)");

/** Opens the detail of a Home card in view where Home is scrolled, pressed where it is drawn (a
 * pointer press: the driver's element click would first scroll the card to the middle of the
 * window). */
async function openCardInView(app, where) {
  const opened = await app.driver.executeScript(`
    for (const card of document.querySelectorAll("[data-screen=home] .poster-card")) {
      const r = card.querySelector(".poster-card__art").getBoundingClientRect();
      if (r.top >= 80 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth)
        return { id: card.getAttribute("data-title-id"), x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    }
    return null;`);
  assert.ok(opened, `no card in view ${where}`);
  await app.driver.actions().move({ origin: "viewport", x: opened.x, y: opened.y }).click().perform();
  await app.waitForUrl(`/detail/${encodeURIComponent(opened.id)}`);
  await app.waitForText(".detail-hero__title", (text) => text.length > 0);
  return opened;
}

test("Home scrolled deep, a title opened, Back: Home is where it was left", async (t) => {
  const cloud = await startFakeCloud({ accounts: [], tmdb });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.waitForUrl("/whos-watching");
  await (await app.waitFor('[data-guest-id="guest_main"]')).click();
  await app.waitForUrl(/#\/$/);
  await app.waitForPageText("Best of TV", 20_000);
  await app.waitFor('[data-row-id="provider:top_rated_tv"] .poster-card');
  await app.waitFor('[data-row-id="provider:top_rated_movie"] .poster-card');

  await app.driver.executeScript(`window.scrollTo(0, ${DEEP})`);
  await app.driver.wait(async () => (await scrollY(app)) === DEEP, 5_000, "Home does not scroll that deep");
  await app.settle();
  await app.screenshot("home-paths-deep");

  // A card of a rail in view at that depth, pressed where it is drawn (a pointer press: the
  // driver's element click would first scroll the card to the middle of the window).
  await openCardInView(app, "at that depth");
  await app.screenshot("home-paths-detail");

  await app.click("Back");
  await app.waitForUrl(/#\/$/);
  await app.waitFor('[data-screen=home] [data-row-id="provider:top_rated_tv"] .poster-card');
  let y = null;
  await app.driver.wait(async () => Math.abs((y = await scrollY(app)) - DEEP) <= 4, 5_000).catch(() => undefined);
  assert.ok(Math.abs(y - DEEP) <= 4, `Home came back at ${y} px, not at ${DEEP} px`);
  await app.screenshot("home-paths-back");
});

test("Home scrolled to its end under a live rail, a title opened, Back while the live rails come late: Home is where it was left", async (t) => {
  const seed = m3uPrimarySeed({
    email: "ann@example.com",
    password: "correct horse",
    playlistId: 7,
    name: "Home List",
    path: "/home.m3u",
    m3u: m3uOf([["News", 6]], (_, n) => `News ${n + 1}`),
  });
  const cloud = await startFakeCloud({ ...seed, tmdb });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart("ann@example.com", "correct horse", "Main");

  // A favourite channel gives Home its "My Channels" rail above the catalogue rails.
  await app.click("Live");
  await app.waitForText(".live-now__name", (text) => text.startsWith("News "), 30_000);
  await (await app.control("Favorite News 2")).click();
  await app.control("Unfavorite News 2");
  await app.click("Home");
  await app.waitFor('[data-screen=home] [data-row-id="playlist:favorite:livetv"] .channel-card', 20_000);
  await app.waitFor('[data-row-id="provider:top_rated_tv"] .poster-card', 20_000);

  // The end of Home: there a shorter page (without the live rail) cannot reach.
  const end = await app.driver.executeScript("window.scrollTo(0, document.documentElement.scrollHeight); return Math.round(window.scrollY)");
  assert.ok(end > 0, "Home does not scroll");
  await app.settle();
  await openCardInView(app, "at the end of Home");

  // The live organisation's next read is slow, so the live rails come after the feed's rows.
  await cloud.slowNext("GET", "/api/account/playlists/sync", 2500);
  await app.click("Back");
  await app.waitForUrl(/#\/$/);
  await app.waitFor('[data-screen=home] [data-row-id="playlist:favorite:livetv"] .channel-card', 20_000);
  await app.settle();
  let y = null;
  await app.driver.wait(async () => Math.abs((y = await scrollY(app)) - end) <= 4, 5_000).catch(() => undefined);
  assert.ok(Math.abs(y - end) <= 4, `Home came back at ${y} px, not at ${end} px`);
  await app.screenshot("home-paths-back-live-late");
});

test("a first visit with one slow TMDB rail, a watchlist press on the hero rail: Home keeps its rows and the title is on the watchlist", async (t) => {
  const email = "ann@example.com";
  const cloud = await startFakeCloud({
    accounts: [{ email, password: "correct horse", profiles: [{ id: "p-main", name: "Main", default: true }] }],
    tmdb,
    tmdbLate: { "tv/top_rated": 8000 },
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(email, "correct horse", "Main");

  // The hero rail shows while the main fetch waits for the slow rail; its first card is added.
  const hero = '[data-screen=home] [data-row-id="provider:trending_movie"]';
  await app.waitFor(`${hero} .poster-card`, 20_000);
  assert.equal(await app.driver.executeScript(`return document.querySelectorAll('[data-screen=home] [data-row-id="provider:top_rated_tv"] .poster-card').length`), 0);
  const pressed = await app.driver.executeScript(`
    const card = document.querySelector('${hero} .poster-card');
    const add = card.querySelector('button[aria-label="Add to Watchlist"]');
    add.click();
    return card.getAttribute("data-title-id");`);
  assert.equal(pressed, "tmdb:movie:700");
  await waitUntil("the account's watchlist entry", async () => (await cloud.account(email)).watchlist.some((w) => String(w.ids.tmdb) === "700"));

  // The main fetch answers after the press: its rows stay, the slow rail among them, and the
  // title just added is on the watchlist row.
  await app.waitFor('[data-screen=home] [data-row-id="provider:top_rated_tv"] .poster-card', 25_000);
  await app.settle();
  const text = await app.pageText();
  assert.equal(text.includes("Nothing on Home yet"), false, "Home came up empty");
  const cards = await app.driver.executeScript(`return document.querySelectorAll("[data-screen=home] .poster-card").length`);
  assert.ok(cards >= 13, `Home shows ${cards} cards`);
  await app.waitFor('[data-screen=home] [data-row-id="system:watchlist"] [data-title-id="tmdb:movie:700"]');
  await app.screenshot("home-paths-slow-rail-watchlist-press");
});
