// Browsing in the real window against the loopback fakes of the cloud and TMDB: Home's rails,
// a title's detail with its seasons and episodes, the watchlist toggle (on the account's
// watchlist after a sign-in, and on the guest library for a guest profile), search, the kids
// profile's filtered Home, and Home's failure state when TMDB is down.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

const show = {
  id: 1399,
  name: "Dragon Keep",
  poster_path: "/dragon.jpg",
  backdrop_path: "/dragon-wide.jpg",
  first_air_date: "2024-04-17",
  vote_average: 8.4,
  genre_ids: [18, 10765],
  overview: "Houses fight over a keep of dragons.",
};
const movie = {
  id: 603,
  title: "The Matrix",
  poster_path: "/matrix.jpg",
  backdrop_path: "/matrix-wide.jpg",
  release_date: "1999-03-31",
  vote_average: 8.2,
  genre_ids: [28, 878],
  overview: "A hacker learns what the world is.",
};
// A family title and a horror title: a kids profile keeps only the first.
const family = { id: 10, title: "Happy Bears", poster_path: "/bears.jpg", release_date: "2023-06-01", vote_average: 7.1, genre_ids: [16, 10751] };
const horror = { id: 900, title: "Night Terror", poster_path: "/terror.jpg", release_date: "2025-10-31", vote_average: 6.3, genre_ids: [27] };

const list = (...results) => ({ page: 1, total_pages: 1, total_results: results.length, results });

const tmdb = {
  "trending/movie/day": list(movie, horror),
  "trending/tv/day": list(show),
  "movie/now_playing": list(movie),
  "tv/airing_today": list(show),
  "movie/top_rated": list(movie),
  "tv/top_rated": list(show),
  "discover/movie": list(family, horror),
  "discover/tv": list(),
  "tv/1399": {
    ...show,
    genres: [
      { id: 18, name: "Drama" },
      { id: 10765, name: "Sci-Fi & Fantasy" },
    ],
    status: "Returning Series",
    seasons: [
      { season_number: 1, name: "Season 1", episode_count: 2 },
      { season_number: 2, name: "Season 2", episode_count: 1 },
    ],
    credits: { cast: [{ id: 1, name: "Ann Actor", character: "Queen" }], crew: [] },
    videos: { results: [] },
    external_ids: { imdb_id: "tt0944947" },
  },
  "tv/1399/season/1": {
    season_number: 1,
    name: "Season 1",
    episodes: [
      { episode_number: 1, name: "The Heirs", overview: "It begins.", runtime: 55, air_date: "2024-04-17" },
      { episode_number: 2, name: "The Rogue Prince", overview: "It goes on.", runtime: 52, air_date: "2024-04-24" },
    ],
  },
  "tv/1399/recommendations": list(),
  "search/multi": list({ ...show, media_type: "tv" }),
};

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";
const ACCOUNT = {
  email: EMAIL,
  password: PASSWORD,
  displayName: "Ann",
  profiles: [{ id: "p-main", name: "Main", default: true }],
};

async function openBrowsing(t, extra = {}) {
  const cloud = await startFakeCloud({ accounts: [], tmdb, ...extra });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.waitForUrl("/whos-watching");
  return app;
}

/** Signs in to the account through the sign-in screen and picks the profile `name`. */
async function signIn(app, name) {
  await app.click("Sign in");
  await app.waitForUrl("/login");
  await app.fill("Email", EMAIL);
  await app.fill("Password", PASSWORD);
  await app.click("Sign in");
  await app.waitForUrl("/profiles");
  await app.waitForPageText("Signed in as ann@example.com");
  await app.click(name);
  await app.waitForUrl(/#\/$/);
  await app.waitForText(".profile-chip__name", name);
}

const GUESTS = { Main: "guest_main", Kids: "guest_kid" };

async function chooseGuest(app, name) {
  await (await app.waitFor(`[data-guest-id="${GUESTS[name]}"]`)).click();
  await app.waitForUrl(/#\/$/);
  await app.waitForText(".profile-chip__name", name);
}

/** The titles of the rails Home shows, in order. */
function railTitles(app) {
  return app.driver.executeScript(
    'return [...document.querySelectorAll("[data-screen=home] .rail:not(.rail--skeleton) .rail__title")].map((h) => h.textContent)',
  );
}

/** A screenshot at another window size; the window goes back to 1280×800 after it. */
async function screenshotAt(app, width, height, name) {
  await app.resize(width, height);
  await app.screenshot(name);
  await app.resize(1280, 800);
}

/** The titles of the cards in the rail (or grid) matching `css`. */
function cardTitles(app, css) {
  return app.driver.executeScript(
    `return [...document.querySelectorAll(${JSON.stringify(css)} + " .poster-card__title")].map((el) => el.textContent)`,
  );
}

/**
 * Home's rails → the series' detail with its seasons → add to the watchlist → back, the
 * Watchlist rail shows it → search finds it. `watchlisted()` checks where the title was put;
 * screenshots are named `${shots}-…`.
 */
async function browseJourney(app, shots, watchlisted) {
  await app.waitForPageText("Hot TV Shows", 20_000);
  await app.waitForText(".featured__kicker", (t) => t.toLowerCase() === "featured");
  // Rails fill in as their rows answer (a placeholder rail already carries its title).
  const rails = ["Trending Movies", "Hot TV Shows", "In Theaters", "New Episodes", "Hall of Fame", "Best of TV"];
  await app.driver
    .wait(async () => JSON.stringify(await railTitles(app)) === JSON.stringify(rails), 20_000)
    .catch(() => {});
  assert.deepEqual(await railTitles(app), rails);
  assert.deepEqual(await cardTitles(app, '[data-row-id="provider:trending_tv"]'), ["Dragon Keep"]);
  await app.screenshot(`${shots}-home`);
  await screenshotAt(app, 1024, 640, `${shots}-home-1024x640`);
  // The fake serves no pictures: every slide of the carousel shows the error picture, not the
  // engine's broken-image mark, also after the slide changed under the same image.
  for (const slide of ["Slide 2", "Slide 1"]) {
    await app.click(slide);
    await app.driver.wait(
      async () => /picture_error\.png$/.test(await app.driver.executeScript('return document.querySelector(".featured__art")?.currentSrc ?? ""')),
      10_000,
      `the featured picture of ${slide} is not the error picture`,
    );
  }

  await app.click("Dragon Keep");
  await app.waitForUrl("/detail/tmdb%3Atv%3A1399");
  await app.waitForText(".detail-hero__title", "Dragon Keep");
  await app.waitForText(".detail-hero__kicker", (t) => t.toLowerCase() === "tv series");
  await app.waitForPageText("2 Seasons");
  await app.waitForPageText("E01 · The Heirs");
  await app.waitForPageText("E02 · The Rogue Prince");
  assert.deepEqual(
    await app.driver.executeScript('return [...document.querySelectorAll("select[aria-label=Season] option")].map((o) => o.textContent)'),
    ["Season 1 (2)", "Season 2 (1)"],
  );
  await app.control("Play S01E01");
  await app.screenshot(`${shots}-detail`);
  await screenshotAt(app, 1024, 640, `${shots}-detail-1024x640`);

  await app.click("Add to Watchlist");
  await app.waitForPageText("Added to Watchlist");
  await app.control("Remove from Watchlist");
  await watchlisted();
  await app.screenshot(`${shots}-detail-watchlisted`);

  await app.click("Back");
  await app.waitForUrl(/#\/$/);
  await app.waitForPageText("Watchlist");
  assert.deepEqual(await cardTitles(app, `[data-row-id="system:watchlist"]`), ["Dragon Keep"]);
  await app.screenshot(`${shots}-home-watchlist`);

  await app.click("Search");
  await app.waitForUrl("/search");
  await app.fill("Search", "Dragon");
  await app.waitForUrl("/search?q=Dragon");
  await app.waitForPageText("Results for “Dragon”");
  await app.waitForPageText("1 results");
  assert.deepEqual(await cardTitles(app, ".search-screen"), ["Dragon Keep"]);
  await app.screenshot(`${shots}-search`);
}

test("signed in: Home rails → a series' detail with its seasons → the account watchlist → back → search finds it", async (t) => {
  const cloud = await startFakeCloud({ accounts: [ACCOUNT], tmdb });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.waitForUrl("/whos-watching");
  await signIn(app, "Main");

  await browseJourney(app, "browse", async () => {
    const stored = (await cloud.account(EMAIL)).watchlist;
    assert.deepEqual(
      stored.map((w) => [w.type, String(w.ids.tmdb)]),
      [["tv", "1399"]],
    );
    // The account's listing answers the title back to the native watchlist code.
    const status = await app.invoke("watchlist_status", { mediaType: "tv", tmdb: "1399", imdb: null });
    assert.deepEqual(status.value, { inWatchlist: true, watchlistId: stored[0].id });
    // The guest library is left alone.
    const library = await app.invoke("guest_library_get", {});
    assert.deepEqual(library.value.watchlist, []);
  });

  // A fresh Home feed lists the title on the account's Watchlist rail.
  const feed = await app.invoke("home_fetch", {});
  assert.equal(feed.ok, true, feed.error);
  const watchlist = feed.value.rows.find((r) => r.id === "system:watchlist");
  assert.deepEqual(watchlist?.items.map((c) => [c.id, c.title]), [["tmdb:tv:1399", "Dragon Keep"]]);
});

test("a guest profile: Home rails → a series' detail → the guest library's watchlist → back → search finds it", async (t) => {
  const app = await openBrowsing(t);
  await chooseGuest(app, "Main");

  await browseJourney(app, "browse-guest", async () => {
    const library = await app.invoke("guest_library_get", {});
    assert.deepEqual(library.value.watchlist.map((r) => r.id), ["tmdb:tv:1399"]);
  });
});

test("a rail's catalogue page and Discover list their titles", async (t) => {
  const app = await openBrowsing(t);
  await chooseGuest(app, "Main");
  await app.waitForPageText("Trending Movies", 20_000);
  await (await app.waitFor('[data-row-id="provider:trending_movie"] .rail__more')).click();
  await app.waitForUrl("/catalog/provider%3Atrending_movie");
  await app.waitForText(".catalog-heading h1", "Trending Movies");
  await app.waitForPageText("2 titles");
  assert.deepEqual(await cardTitles(app, ".catalog-screen"), ["The Matrix", "Night Terror"]);
  await app.screenshot("browse-catalog");

  await app.click("Discover");
  await app.waitForUrl("/discover/movie");
  let titles = [];
  await app.driver
    .wait(async () => (titles = await cardTitles(app, ".discover-screen .poster-grid")).length > 0, 20_000)
    .catch(() => undefined);
  assert.deepEqual(titles, ["Happy Bears", "Night Terror"], await app.pageText());
  await app.screenshot("browse-discover");
});

test("a kids profile's Home leaves the horror title out", async (t) => {
  const app = await openBrowsing(t);
  await chooseGuest(app, "Kids");
  await app.waitForPageText("Happy Bears", 20_000);
  const text = await app.pageText();
  assert.equal(text.includes("Night Terror"), false, "the horror title is not shown");
  await app.screenshot("browse-kids-home");
});

test("with TMDB down Home shows what failed, not an empty list", async (t) => {
  const app = await openBrowsing(t, { tmdbDown: true });
  await chooseGuest(app, "Main");
  await app.waitForPageText("Unable to load Home (offline and no cache)", 30_000);
  await app.waitForPageText("If catalogs stay empty, check TMDB key / network, or clear offline cache in Settings → Storage.");
  await app.control("Retry");
  assert.equal((await app.pageText()).includes("Nothing on Home yet"), false);
  await app.screenshot("browse-home-tmdb-down");
});

test("an open search follows its address: a search link from a second start runs its query, the header's Search starts empty", async (t) => {
  // An empty search shows what is trending.
  const app = await openBrowsing(t, { tmdb: { ...tmdb, "trending/all/day": list({ ...movie, media_type: "movie" }) } });
  await chooseGuest(app, "Main");
  await app.click("Search");
  await app.waitForUrl("/search");
  await app.fill("Search", "Nights");
  await app.waitForUrl("/search?q=Nights");
  await app.waitForPageText("Results for “Nights”");

  // A second start hands its search link to the running page, whose search screen stays open.
  const run = await app.secondStart(["brivanta://search?q=Massacre"]);
  assert.equal(run.code, 0, run.stderr);
  await app.waitForUrl("/search?q=Massacre");
  await app.waitForPageText("Results for “Massacre”");
  assert.equal(await app.attributeOf("#search-box", "value"), "Massacre");
  assert.doesNotMatch(await app.pageText(), /Nights/);
  await app.screenshot("browse-search-followed-link");

  await (await app.waitFor('.main-header a[aria-label="Search"]')).click();
  await app.waitForUrl(/#\/search$/);
  await app.waitForPageText("Trending");
  assert.deepEqual(await cardTitles(app, ".search-screen"), ["The Matrix"]);
  assert.equal(await app.attributeOf("#search-box", "value"), "");
  await app.screenshot("browse-search-header-link");
});
