// A title's detail on the paths after the first, in the real window against the loopback
// cloud and TMDB: an "Add to Watchlist" answered late for one film while the user has moved
// on to another through "More Like This" — the second film's button and record stay its own,
// and its Remove takes only its own entry off the account's watchlist.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { sleep, startApp, waitUntil } from "./harness.mjs";

const film = (id, title, year) => ({
  id,
  title,
  poster_path: `/p${id}.jpg`,
  backdrop_path: `/b${id}.jpg`,
  release_date: `${year}-03-31`,
  vote_average: 7.5,
  genre_ids: [878],
  overview: `${title}: what happens in it.`,
});
const alpha = film(603, "The Matrix", 1999);
const bravo = film(604, "Bright Star", 2003);
const list = (...results) => ({ page: 1, total_pages: 1, total_results: results.length, results });
const details = (f) => ({ ...f, runtime: 120, genres: [{ id: 878, name: "Science Fiction" }], credits: { cast: [], crew: [] }, videos: { results: [] } });

const tmdb = {
  "trending/movie/day": list(alpha),
  "trending/tv/day": list(),
  "movie/now_playing": list(alpha),
  "tv/airing_today": list(),
  "movie/top_rated": list(alpha),
  "tv/top_rated": list(),
  "movie/603": details(alpha),
  "movie/603/recommendations": list(bravo),
  "movie/604": details(bravo),
  "movie/604/recommendations": list(),
  // an add-on card's IMDb id, found on TMDB as 71001
  "find/tt7100100": { movie_results: [film(71001, "Signal Lost", 2021)], tv_results: [] },
  "movie/71001": { ...details(film(71001, "Signal Lost", 2021)), imdb_id: "tt7100100" },
  "movie/71001/recommendations": list(),
};

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

/** The TMDB ids on the account's watchlist, as the cloud holds them. */
async function watchlisted(cloud) {
  return (await cloud.account(EMAIL)).watchlist.map((w) => String(w.ids.tmdb));
}

test("a late Add to Watchlist for one film, answered after another was opened, stays with the first", async (t) => {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    tmdb,
    late: { "POST /api/v2/sync/watchlist": 5000 },
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  await app.click("The Matrix", 20_000);
  await app.waitForUrl("/detail/tmdb%3Amovie%3A603");
  await app.waitForText(".detail-hero__title", "The Matrix");
  await app.click("Add to Watchlist");
  await app.click("Bright Star");
  await app.waitForUrl("/detail/tmdb%3Amovie%3A604");
  await app.waitForText(".detail-hero__title", "Bright Star");

  // The first film's answer lands: the cloud holds its entry and the page has written it into
  // that film's detail cache; a moment later the press's own screen would have been told.
  await waitUntil("the late entry", async () => (await watchlisted(cloud)).includes("603"));
  await waitUntil("the first film's record", async () => {
    const record = await app.invokeOk("cache_read", { key: "detail.v3.tmdb_movie_603" });
    return JSON.parse(record ?? "null")?.inWatchlist === true;
  });
  await sleep(1000);
  await app.settle();
  await app.control("Add to Watchlist");
  assert.equal((await app.pageText()).includes("Added to Watchlist"), false, "no note of the first film's press");
  await app.screenshot("detail-paths-other-title-after-late-answer");

  await app.click("Add to Watchlist");
  await app.waitForPageText("Added to Watchlist");
  await app.click("Remove from Watchlist");
  await app.waitForPageText("Removed from Watchlist");
  assert.deepEqual(await watchlisted(cloud), ["603"]);

  await app.click("Back");
  await app.waitForUrl("/detail/tmdb%3Amovie%3A603");
  await app.waitForText(".detail-hero__title", "The Matrix");
  await app.control("Remove from Watchlist");
  await app.screenshot("detail-paths-first-title-watchlisted");
});

test("a title opened by its IMDb id, a watchlist toggle, Home, the same id: the detail shows the state just set, both ways", async (t) => {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    tmdb,
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  const OPENED = "/detail/imdb%3Att7100100";
  const openById = async () => {
    await app.driver.executeScript(`location.hash = "#${OPENED}"`);
    await app.waitForUrl(OPENED);
    await app.waitForText(".detail-hero__title", "Signal Lost", 20_000);
    await sleep(1500); // the fetch behind the entry runs; the screen keeps what the entry said
    await app.settle();
  };
  const watchlistButton = () =>
    app.driver.executeScript(`return document.querySelector('[data-screen=detail] button[aria-label$="Watchlist"]')?.getAttribute("aria-label") ?? null`);
  const toHome = async () => {
    await app.click("Home");
    await app.waitForUrl(/#\/$/);
    await app.waitFor("[data-screen=home] .poster-card", 20_000);
  };

  await openById();
  assert.equal(await watchlistButton(), "Add to Watchlist");
  await app.click("Add to Watchlist");
  await app.waitForPageText("Added to Watchlist");
  await waitUntil("the account's entry", async () => (await watchlisted(cloud)).includes("71001"));
  await toHome();
  await openById();
  assert.equal(await watchlistButton(), "Remove from Watchlist");
  await app.screenshot("detail-paths-imdb-id-added");

  await app.click("Remove from Watchlist");
  await app.waitForPageText("Removed from Watchlist");
  await waitUntil("the entry gone", async () => !(await watchlisted(cloud)).includes("71001"));
  await toHome();
  await openById();
  assert.equal(await watchlistButton(), "Add to Watchlist");
  await app.screenshot("detail-paths-imdb-id-removed");
});
