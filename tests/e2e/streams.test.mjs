// A title's sources lookup in the real window: the page asks through the bridge, the native
// gathering asks the loopback add-ons of the fake account, and the page receives one progress
// event per add-on and the last one before the answer.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

const stream = (name) => ({ streams: [{ name, url: `https://cdn.example/${name}.mkv` }] });

test("sources: a lookup through the bridge brings its progress events", async (t) => {
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    addons: [
      { name: "Hub", replies: { "/stream/movie/tt0111161.json": stream("hub") } },
      { name: "Mirror", replies: { "/stream/movie/tt0111161.json": stream("mirror") } },
      { name: "Broken", replies: {} },
    ],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();

  assert.equal((await app.invoke("auth_login", { email: EMAIL, password: PASSWORD })).ok, true);
  const chosen = await app.invoke("auth_select_profile", { profileId: "p-main" });
  assert.equal(chosen.ok, true, chosen.error);

  // The page listens to the progress event, then starts the lookup and keeps what arrives.
  const run = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const bridge = window.__BRIVANTA__;
     const seen = [];
     const id = bridge.registerCallback((e) => seen.push(e.payload));
     bridge
       .invoke("plugin:event|listen", { event: "sources-resolve-progress", target: { kind: "Any" }, handler: id })
       .then(() => bridge.invoke("sources_resolve", {
         request: { type: "movie", tmdb: null, imdb: "tt0111161", title: null, year: null, requestId: "e2e-1" },
       }))
       .then(
         (answer) => setTimeout(() => done({ answer, seen }), 200),
         (e) => done({ error: String(e), seen }),
       );`,
  );
  assert.equal(run.error, undefined, run.error);
  const labels = run.answer.groups.map((g) => g.label).sort();
  assert.deepEqual(labels, ["Broken", "Hub", "Mirror"]);
  assert.equal(run.answer.message, null);
  const groupEvents = run.seen.filter((e) => !e.done);
  assert.deepEqual(groupEvents.map((e) => e.group.label), run.answer.groups.map((g) => g.label));
  for (const e of run.seen) assert.equal(e.requestId, "e2e-1");
  assert.equal(run.seen.at(-1).done, true);
  assert.equal(run.seen.filter((e) => e.done).length, 1);
  const hub = run.answer.groups.find((g) => g.label === "Hub");
  assert.equal(hub.items[0].playUrl, "https://cdn.example/hub.mkv");
  assert.match(run.answer.groups.find((g) => g.label === "Broken").error, /^HTTP 404 Not Found/);
});

test("sources: a package down for the first lookup lists its streams on the next", async (t) => {
  const target = "/stream/movie/tt0111161.json";
  const cloud = await startFakeCloud({
    accounts: [{ email: EMAIL, password: PASSWORD, profiles: [{ id: "p-main", name: "Main", default: true }] }],
    addons: [
      { name: "Hub", replies: { [target]: stream("hub") } },
      { name: "Flaky", replies: {}, failing: { [target]: 503 } },
    ],
  });
  t.after(() => cloud.stop());
  const app = await startApp({ name: t.name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();
  assert.equal((await app.invoke("auth_login", { email: EMAIL, password: PASSWORD })).ok, true);
  const chosen = await app.invoke("auth_select_profile", { profileId: "p-main" });
  assert.equal(chosen.ok, true, chosen.error);

  const lookup = async (requestId) => {
    const answer = await app.invoke("sources_resolve", {
      request: { type: "movie", tmdb: null, imdb: "tt0111161", title: null, year: null, requestId },
    });
    assert.equal(answer.ok, true, answer.error);
    return answer.value.groups.find((g) => g.label === "Flaky");
  };

  const down = await lookup("e2e-down");
  assert.match(down.error, /^HTTP 503 Service Unavailable/);
  assert.deepEqual(down.items, []);

  // The host answers again a moment later: the next lookup asks it instead of replaying the failure.
  await cloud.addonReply(1, target, stream("flaky"));
  const back = await lookup("e2e-back");
  assert.equal(back.error, null);
  assert.deepEqual(back.items.map((i) => i.playUrl), ["https://cdn.example/flaky.mkv"]);
});
