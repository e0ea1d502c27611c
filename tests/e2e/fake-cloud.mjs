// Starts the fake cloud service program (built beside the Brivanta program) for a test and
// talks to it over its standard input and output.

import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { binaryPath } from "./harness.mjs";

/** The fake's program: BRIVANTA_FAKE_CLOUD, else fake_cloud beside the Brivanta program. */
export function fakeCloudPath() {
  return process.env.BRIVANTA_FAKE_CLOUD || join(dirname(binaryPath()), "fake_cloud");
}

/**
 * Starts the fake with `seed` ({accounts: [...]}); answers {origin, endpoints, env, account(email), stop()}.
 * `env` holds the variable that points the program at the fake.
 */
export async function startFakeCloud(seed) {
  const dir = await mkdtemp(join(tmpdir(), "brivanta-fake-cloud-"));
  const seedFile = join(dir, "seed.json");
  await writeFile(seedFile, JSON.stringify(seed));
  const child = spawn("setpriv", ["--pdeathsig", "TERM", fakeCloudPath(), seedFile, dir], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error("the fake cloud ended");
    return JSON.parse(value);
  };
  const { origin, endpoints, legacyManifest, addonManifest, xtreamPanel, iptv } = await next();
  let queue = Promise.resolve();
  const ask = (line) => {
    const answer = queue.then(async () => {
      child.stdin.write(`${line}\n`);
      return next();
    });
    queue = answer.catch(() => {});
    return answer;
  };
  return {
    origin,
    endpoints,
    /** With an "addonsWorld" seed: the plain-http manifest of the account's legacy add-on row. */
    legacyManifest,
    /** With a "settingsWorld" seed: the TLS stream add-on's manifest and the Xtream panel's origin. */
    addonManifest,
    xtreamPanel,
    /** With an "iptv" seed: the loopback Xtream panel's origin. */
    iptv,
    // The file holds {"cloud": origin}.
    env: { BRIVANTA_ENDPOINTS_FILE: endpoints },
    /** The stored account ({} when unknown): {email, profiles: [{id, name, kid, default, pin, avatar}], devices, watchlist: [{id, type, ids}]}. */
    account: (email) => ask(`account ${email}`),
    /** With an "addonsWorld" seed: {thirdparties, sync, resolvers} of the account. */
    addons: (email) => ask(`addons ${email}`),
    /** With a "settingsWorld" seed: {sync, resolvers, playlists, metadatas} of the account. */
    state: (email) => ask(`state ${email}`),
    /** The account's playlist sync record: {entries, posts (writes so far)}. */
    liveSync: (email) => ask(`live-sync ${email}`),
    /** Replaces the record's entries, as another device's write does. */
    setLiveSync: (email, entries) => ask(`live-sync-set ${email} ${JSON.stringify(entries)}`),
    /** Drops the account's devices, as a "Remove" on another computer does. */
    forgetDevices: (email) => ask(`forget-devices ${email}`),
    /** Every access token issued so far is refused from now on, as when they expire; their refresh tokens still renew them. */
    expireTokens: () => ask("expire-tokens"),
    /** Answers the next `method` request to `path` `ms` milliseconds late. */
    slowNext: (method, path, ms) => ask(`slow-next ${method} ${path} ${ms}`),
    /** Add-on `index` (seed order) answers `target` with `reply` from now on. */
    addonReply: (index, target, reply) => ask(`addon-reply ${index} ${target} ${JSON.stringify(reply)}`),
    /** Every request whose path starts with `prefix` answers `status` from now on (0 ends it). */
    down: (prefix, status) => ask(`down ${prefix} ${status}`),
    /** The loopback panel answers `path` with `text` from now on (status 200). */
    setIptvFile: (path, text) => ask(`iptv-file ${path} ${JSON.stringify(text)}`),
    /** How many `method` requests to a path starting with `prefix` the fake has had. */
    requestCount: async (method, prefix) => (await ask(`requests ${method} ${prefix}`)).count,
    async stop() {
      child.stdin.end();
      const ended = once(child, "exit");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await ended;
      clearTimeout(timer);
      await rm(dir, { recursive: true, force: true });
    },
  };
}
