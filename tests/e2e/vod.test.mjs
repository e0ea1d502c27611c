// On-demand browsing of a media-source playlist in the real window: the account's Xtream
// playlist (a loopback panel made here, 150,000 movies generated on the fly) has its catalogue
// imported, then Discover's playlist mode pages through one category (posters from the fake
// TMDB, the window answering commands while a page loads), a pinned category becomes a home
// row whose "View all" leads back to the playlist mode.

import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { By, startApp } from "./harness.mjs";

const MOVIES = 150_000;
const CATEGORIES = [
  { category_id: "1", category_name: "Action" },
  { category_id: "2", category_name: "Drama" },
  { category_id: "3", category_name: "Comedy" },
];
const PAGE = 40;

// Movie i is in category i % 3; its name starts with a letter running backwards from "Z", so
// the playlist's own order and A to Z differ. The first movie carries a TMDB id.
function vodStreams() {
  const parts = [];
  for (let i = 0; i < MOVIES; i++) {
    const letter = String.fromCharCode(90 - (Math.floor(i / 3) % 26));
    const tmdb = i === 0 ? ',"tmdb":"603"' : "";
    parts.push(
      `{"stream_id":${i + 1},"name":"${letter} Movie ${i + 1}","category_id":"${CATEGORIES[i % 3].category_id}","container_extension":"mp4"${tmdb}}`,
    );
  }
  return `[${parts.join(",")}]`;
}

async function startPanel() {
  const answers = {
    get_vod_streams: vodStreams(),
    get_vod_categories: JSON.stringify(CATEGORIES),
    get_series: "[]",
    get_series_categories: "[]",
  };
  const seen = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const action = url.searchParams.get("action") ?? "";
    seen.push(action);
    const body = url.pathname === "/player_api.php" ? answers[action] : undefined;
    if (body === undefined) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "application/json" }).end(body);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    seen,
    stop: () => new Promise((r) => server.close(r)),
  };
}

const movie = { id: 603, title: "The Matrix", poster_path: "/matrix.jpg", release_date: "1999-03-31", vote_average: 8.2, genre_ids: [28] };
const list = (...results) => ({ page: 1, total_pages: 1, total_results: results.length, results });
const tmdb = {
  "movie/603": movie,
  "trending/movie/day": list(movie),
  "trending/tv/day": list(),
  "movie/now_playing": list(movie),
  "tv/airing_today": list(),
  "movie/top_rated": list(movie),
  "tv/top_rated": list(),
};

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

/**
 * The names on the playlist mode's cards, in order: the grid draws only the cards near its
 * view, so it is read by scrolling through it; a grid whose length and cards disagree answers
 * no names.
 */
async function gridNames(app) {
  const grid = await app.readWindowedList(".playlist-mode .poster-grid", ".windowed-grid__item", "(item) => item.querySelector('.poster-card__title').textContent");
  return grid && grid.values.length === grid.count ? grid.values : [];
}

/** The number of cards the playlist mode's grid draws now. */
function drawnCards(app) {
  return app.driver.executeScript('return document.querySelectorAll(".playlist-mode .poster-card").length');
}

async function waitForGridSize(app, n) {
  await app.driver.wait(async () => (await gridNames(app)).length === n, 20_000, `the grid never held ${n} titles`);
}

async function choose(app, label, value) {
  const select = await app.field(label);
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', select);
  await select.findElement(By.css(`option[value="${value}"]`)).click();
}

test("a 150,000-title playlist catalogue pages in Discover and pins a home row", async (t) => {
  const panel = await startPanel();
  t.after(() => panel.stop());
  const cloud = await startFakeCloud({
    tmdb,
    accounts: [
      {
        email: EMAIL,
        password: PASSWORD,
        profiles: [{ id: "p-main", name: "Main", default: true }],
        playlists: [
          {
            xcapi_id: 7,
            name_collection: "Panel",
            url: panel.url,
            username: "user",
            password: "pw",
            playlist_type: "xc_api",
            is_primary_live_tv: false,
            enabled_as_media_source: true,
            is_active: true,
          },
        ],
      },
    ],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key" } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");

  // The import: the panel's whole movie list becomes the saved catalogue.
  await app.invokeOk("playlists_sync_catalog", { xcapiId: 7 });
  assert.ok(panel.seen.includes("get_vod_streams"), panel.seen.join());
  const categories = await app.invokeOk("playlists_vod_categories", { kind: "movie" });
  assert.deepEqual(
    categories.categories.map((c) => [c.name, c.count]),
    [["Action", 50_000], ["Comedy", 50_000], ["Drama", 50_000]],
  );

  // Discover's playlist mode picks the first category and shows its first page.
  await app.driver.executeScript('location.hash = "#/discover/movie"');
  await app.click("Playlist");
  await app.waitForUrl(/#\/discover\/movie\?category=Action$/);
  await waitForGridSize(app, PAGE);
  const first = await gridNames(app);
  assert.deepEqual(first.slice(0, 3), ["Z Movie 1", "Y Movie 4", "X Movie 7"]);
  // The title with a TMDB id shows its poster and leads to its detail; the others show their
  // name and lead nowhere.
  const firstCard = '.playlist-mode [data-vod-id$=":1"]';
  // (The picture itself may not load from the fake's image host; the card draws it either way.)
  await app.driver.wait(
    async () => (await app.driver.executeScript(`return document.querySelectorAll('${firstCard} img').length`)) === 1,
    10_000,
    "the first title never showed its poster",
  );
  assert.equal(await app.driver.executeScript('return document.querySelectorAll(".playlist-mode img").length'), 1);
  assert.match(await app.attributeOf(`${firstCard} a.poster-card__art`, "href"), /#\/detail\/tmdb%3Amovie%3A603$/);
  assert.equal(await app.driver.executeScript('return document.querySelectorAll(".playlist-mode [data-vod-id$=\\":4\\"] a").length'), 0);
  await app.screenshot("vod-discover-playlist");

  // Paging on: each "Load more" appends the next page, and the window answers a command while
  // a page loads.
  for (let pages = 2; pages <= 4; pages++) {
    await app.click("Load more");
    const ping = await app.invoke("ping", {});
    assert.equal(ping.ok, true, ping.error);
    await waitForGridSize(app, PAGE * pages);
  }
  const names = await gridNames(app);
  assert.equal(new Set(names).size, names.length);
  // Four pages of titles, but only the cards near the view are in the page.
  assert.ok((await drawnCards(app)) < PAGE * 4, `the grid draws all ${PAGE * 4} cards`);
  assert.equal(names[PAGE], `${String.fromCharCode(90 - (PAGE % 26))} Movie ${PAGE * 3 + 1}`);

  // A to Z starts over with the category's alphabetical first page.
  await choose(app, "Sort", "az");
  await app.driver.wait(async () => {
    const n = await gridNames(app);
    return n.length === PAGE && n[0].startsWith("A ");
  }, 20_000, "A to Z never showed its first page");

  // Pinning the category makes it a home row; its "View all" returns to the playlist mode.
  await app.click("Pin Action");
  await app.control("Unpin Action");
  await app.driver.executeScript('location.hash = "#/"');
  const row = '[data-row-id="playlist:category:movie:Action"]';
  await app.waitFor(row, 20_000);
  await app.driver.wait(
    async () => (await app.driver.executeScript(`return document.querySelectorAll('${row} .poster-card').length`)) === 24,
    10_000,
    "the home row never held 24 titles",
  );
  assert.equal(await app.textOf(`${row} .rail__title`), "Action");
  await app.screenshot("vod-home-row");
  await (await app.waitFor(`${row} .rail__more`)).click();
  await app.waitForUrl(/#\/discover\/movie\?category=Action$/);
  await waitForGridSize(app, PAGE);
});
