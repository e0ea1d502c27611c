// The player on its seams, in the real window against the loopback cloud, an add-on server
// and real mpv: the screen stays mounted while Next and "← Back" change its episode, and each
// episode plays and posts as its own; a stream left under the now-playing bar stays with the
// profile that left it.

import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";
import { playerFixture, tmdbList, twoEpisodeSeries, waitForSeconds } from "./media.mjs";

const EMAIL = "rosa@example.com";
const PASSWORD = "two episodes";
const IMDB = "tt0944947";

const show = { id: 1399, name: "Dragon Keep", poster_path: null, backdrop_path: null, first_air_date: "2024-04-17", vote_average: 8.4, genre_ids: [18], overview: "Keeps." };
const tmdb = {
  ...Object.fromEntries(
    ["trending/movie/day", "trending/tv/day", "movie/now_playing", "tv/airing_today", "movie/top_rated", "tv/top_rated", "discover/movie", "discover/tv"].map((p) => [p, tmdbList()]),
  ),
  ...twoEpisodeSeries(show, { imdb: IMDB, runtime: 2 }),
};

/** Waits until native's player holds `url` (null: nothing) and answers its state. */
async function waitForEngineUrl(app, url, timeoutMs = 20_000) {
  let state = null;
  await app.driver.wait(async () => (state = await app.invokeOk("player_get_state")).url === url, timeoutMs).catch((e) => {
    throw new Error(`${e.message}: the player holds ${JSON.stringify(state)}, not ${url}`);
  });
  return state;
}

const openRoute = (app, path) => app.driver.executeScript(`location.hash = ${JSON.stringify(`#${path}`)}`);
const playerPath = (params) => `/player?${new URLSearchParams(params).toString()}`;

/** `addons(fixture)` gives the account's add-ons, which may name addresses on the media server. */
async function world(t, name, { profiles = [{ id: "p-main", name: "Main", default: true }], addons = () => [] } = {}) {
  const fixture = await playerFixture(t, { seconds: 90 });
  const cloud = await startFakeCloud({ accounts: [{ email: EMAIL, password: PASSWORD, profiles }], tmdb, addons: addons(fixture) });
  t.after(() => cloud.stop());
  const app = await startApp({ name, env: { ...cloud.env, BRIVANTA_TMDB_API_KEY: "e2e-key", PATH: fixture.path } });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");
  return { fixture, cloud, app };
}

/** The address of an episode's own file on the media server (each serves the clip). */
const episodeUrl = (fixture, episode) => fixture.url.replace("clip.mkv", `dragon-e${episode}.mkv`);

test("Next, then Back: the first episode plays its own stream and posts its own progress", async (t) => {
  const { fixture, cloud, app } = await world(t, "plfollow-episodes", {
    addons: (f) => {
      const replies = {};
      for (const episode of [1, 2]) {
        const reply = { streams: [{ name: "Hub", title: `Dragon Keep E${episode} 1080p`, url: episodeUrl(f, episode) }] };
        replies[`/stream/series/${IMDB}:1:${episode}.json`] = reply;
        replies[`/stream/series/${IMDB}%3A1%3A${episode}.json`] = reply;
      }
      return [{ name: "Hub", replies }];
    },
  });
  const [e1Url, e2Url] = [episodeUrl(fixture, 1), episodeUrl(fixture, 2)];

  // S1E1 from an early route with a start, as Play or Continue Watching opens it.
  await openRoute(app, playerPath({ early: "1", type: "series", title: "Dragon Keep", itemId: "tmdb:tv:1399", tmdb: "1399", imdb: IMDB, season: "1", episode: "1", start: "20" }));
  await app.waitForText(".player-title", "Dragon Keep · S1 E1", 20_000);
  await waitForEngineUrl(app, e1Url);
  await waitForSeconds(app, 21);

  // Next: E2 plays, and is taken far along (+10 seeks post nothing).
  await app.click("Next");
  await app.waitForUrl(/#\/player\?.*episode=2/, 20_000);
  await app.waitForText(".player-title", "Dragon Keep · S1 E2", 20_000);
  await waitForEngineUrl(app, e2Url);
  await waitForSeconds(app, 2);
  for (let i = 0; i < 6; i++) await app.click("+10");
  await waitForSeconds(app, 60);
  const before = (await cloud.account(EMAIL)).playback.length;

  // Back: the first episode again, with its own stream from its own start. Its lookup finds
  // no link kept on the device and its add-on list comes late, so the screen shows E1 a good
  // while before E1's stream is there to play.
  await rm(join(app.sandbox.dirs.data, "com.brivanta.app", "cache", "playback"), { recursive: true, force: true });
  await cloud.slowNext("GET", "/api/v2/sync/thirdparties", 4000);
  await app.click("← Back");
  await app.waitForText(".player-title", "Dragon Keep · S1 E1", 20_000);
  const state = await waitForEngineUrl(app, e1Url);
  await waitForSeconds(app, 21);
  assert.ok(state.position < 45, `E1 plays from E2's place: ${JSON.stringify(state)}`);
  await app.screenshot("player-follows-back-to-e1");

  const after = (await cloud.account(EMAIL)).playback.slice(before);
  const ofE1 = after.filter((p) => p.season === 1 && p.episode === 1);
  assert.ok(ofE1.length >= 1, `no progress post for E1 after Back: ${JSON.stringify(after)}`);
  for (const p of ofE1) assert.ok(p.progress < 50, `E1's post carries E2's percent: ${JSON.stringify(after)}`);
});

test("a stream held under the now-playing bar stops when another profile is chosen", async (t) => {
  const { fixture, cloud, app } = await world(t, "plfollow-profile", {
    profiles: [
      { id: "p-main", name: "Main", default: true },
      { id: "p-second", name: "Second" },
    ],
    // A stream add-on, so the play gate lets the player play.
    addons: () => [{ name: "Hub", replies: {} }],
  });

  // A movie plays, then waits paused under Main's now-playing bar.
  await openRoute(app, playerPath({ url: fixture.url, title: "Film A", tmdb: "101", type: "movie" }));
  await app.waitForText(".player-title", "Film A", 20_000);
  await waitForSeconds(app, 3);
  await openRoute(app, "/");
  await app.waitForText(".now-playing .btn--primary", "Play", 20_000);
  const posted = (await cloud.account(EMAIL)).playback.length;

  // "Who's watching?" › Second: Second's Home shows no bar, and nothing plays.
  await openRoute(app, "/profiles");
  await app.waitForPageText("Who's watching?");
  await app.click("Second");
  await app.waitForUrl(/#\/$/);
  await app.waitForText(".profile-chip__name", "Second");
  await app.waitForPageText("Home");
  await app.settle();
  await app.screenshot("player-follows-second-profile-home");
  assert.equal(await app.driver.executeScript('return document.querySelector(".now-playing") !== null'), false, "Second's Home shows Main's now-playing bar");
  await waitForEngineUrl(app, null);
  assert.equal((await cloud.account(EMAIL)).playback.length, posted, "a post was made for Main's stream after the change");
});
