// What the runtime tests and the runtime benchmark share: an account whose M3U playlists are
// served by a host that trickles their bodies (so every import stays in its download), a
// TorBox resolver whose torrent stays "downloading" (so every debrid resolve keeps polling),
// ways to start that long work from the page, to time quick commands inside the page, to end
// the program by its window or a signal, and to see which of its processes are left.

import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { readdir, readFile } from "node:fs/promises";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { execFile } from "node:child_process";
import { dirname } from "node:path";
import { binaryPath, sleep, x11WindowsNamed } from "./harness.mjs";

export const EMAIL = "rita@example.com";
export const PASSWORD = "slow and steady";
export const PROFILE = "Main";
export const INFO_HASH = "0123456789abcdef0123456789abcdef01234567";

/** More imports than the command pool has threads (max(4, cores)), and then some. */
export const MANY_IMPORTS = Math.max(4, availableParallelism()) + 3;

/** The fake cloud's seed: `playlists` trickling M3U media sources and one TorBox resolver. */
export function longWorkSeed(playlists = MANY_IMPORTS) {
  const rows = Array.from({ length: playlists }, (_, i) => ({
    xcapi_id: 100 + i,
    name_collection: `Trickle ${i + 1}`,
    url: `{iptv}/trickle/${100 + i}.m3u`,
    playlist_type: "m3u",
    is_primary_live_tv: false,
    enabled_as_media_source: true,
    is_active: true,
  }));
  return {
    accounts: [
      {
        email: EMAIL,
        password: PASSWORD,
        displayName: "Rita",
        profiles: [{ id: "p-main", name: PROFILE, default: true }],
        playlists: rows,
        resolvers: [{ id: 1, name: "torbox", api_key: "tb-key-123456", is_active: true }],
      },
    ],
    // Every "/trickle/..." path answers an M3U body a few bytes at a time, for minutes.
    iptv: { panel: {}, files: {}, trickle: "/trickle/" },
    // Every TorBox request answers a torrent that is still downloading, without files.
    debrid: { torbox: { success: true, data: { torrent_id: 7, id: 7, download_state: "downloading", files: [] } } },
    tmdb: {},
  };
}

export const playlistIds = (n = MANY_IMPORTS) => Array.from({ length: n }, (_, i) => 100 + i);

/**
 * Starts one import per id and `polls` debrid resolves from the page without waiting for
 * them; answers the import answers (job ids or refusals such as a refresh that got there first).
 */
export async function startLongWork(app, ids, polls) {
  return app.driver.executeAsyncScript(
    `const [ids, polls, hash, done] = arguments;
     const b = window.__BRIVANTA__;
     for (let i = 0; i < polls; i++)
       b.invoke("debrid_resolve", { request: { infoHash: hash, fileIdx: null, fileName: null, title: "Poll " + i, trackers: [] } })
         .catch(() => {});
     Promise.all(ids.map((id) =>
       b.invoke("playlists_run_import", { request: { id, mode: "media" } }).then((v) => ({ ok: v }), (e) => ({ err: String(e) }))))
       .then(done);`,
    ids,
    polls,
    INFO_HASH,
  );
}

/**
 * Calls `cmd` `n` times one after another inside the page and answers each call's time in
 * milliseconds, how many calls had no answer within `limitMs` (`unanswered`) and how many were
 * refused (`refused`, with the last text in `lastError`).
 */
export async function timeCommand(app, cmd, args, n, limitMs = 20_000) {
  return app.driver.executeAsyncScript(
    `const [cmd, args, n, limitMs, done] = arguments;
     const b = window.__BRIVANTA__;
     (async () => {
       const times = [];
       let unanswered = 0, refused = 0, lastError = null;
       for (let i = 0; i < n; i++) {
         const t0 = performance.now();
         const timer = new Promise((r) => setTimeout(() => r({ late: true }), limitMs));
         const outcome = await Promise.race([b.invoke(cmd, args).then(() => ({}), (e) => ({ error: String(e) })), timer]);
         times.push(performance.now() - t0);
         if (outcome.late) unanswered++;
         if (outcome.error !== undefined) { refused++; lastError = outcome.error; }
       }
       done({ times, unanswered, refused, lastError });
     })();`,
    cmd,
    args,
    n,
    limitMs,
  );
}

export function percentile(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

// ---- processes -------------------------------------------------------------------------

/** Every process now: {pid, ppid, state, exe}. */
export function processes() {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      // The command name is in parentheses and may hold blanks: read after the last ")".
      const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      let exe = "";
      try {
        exe = readlinkSync(`/proc/${name}/exe`);
      } catch {
        // a zombie, or not ours to read
      }
      out.push({ pid: Number(name), state: rest[0], ppid: Number(rest[1]), exe });
    } catch {
      // ended while we looked
    }
  }
  return out;
}

/** The process and all its descendants, as they are now. */
export function family(rootPid) {
  const all = processes();
  const found = [];
  const walk = (pid) => {
    for (const p of all)
      if (p.ppid === pid) {
        found.push(p);
        walk(p.pid);
      }
  };
  const root = all.find((p) => p.pid === rootPid);
  if (root) found.push(root);
  walk(rootPid);
  return found;
}

/** True while `pid` runs (a zombie waiting to be reaped has ended). */
export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** The program's own process: the child of this app's driver that runs the program file. */
export async function programPid(app, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = family(app.server.child.pid).find((p) => p.exe === app.binary && alive(p.pid));
    if (found) return found.pid;
    if (Date.now() > deadline) throw new Error("the program's process was not found under its driver");
    await sleep(50);
  }
}

/** Waits until every pid has ended (or `timeoutMs` passed); answers the ones still running. */
export async function waitGone(pids, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const left = pids.filter(alive);
    if (left.length === 0 || Date.now() > deadline) return left;
    await sleep(20);
  }
}

/** The helper that closes a window as a window manager's close button does (built beside the program). */
export const closeWindowPath = () => process.env.BRIVANTA_CLOSE_WINDOW || join(dirname(binaryPath()), "close_window");

/** Sends WM_DELETE_WINDOW to every window titled "Brivanta" on the display. */
export async function closeMainWindow() {
  const windows = await x11WindowsNamed("Brivanta");
  if (windows.length === 0) throw new Error("no Brivanta window to close");
  for (const w of windows)
    await new Promise((res, rej) => execFile(closeWindowPath(), [w.id], (err) => (err ? rej(err) : res())));
}

/**
 * Ends the program by `how` ("close": its window's close button; or a signal name) and answers
 * {ms: until the process was gone (null: still running after `timeoutMs`), left: the pids of
 * its descendants seen before the end that were still running `childMs` after it}.
 */
export async function endProgram(app, how, { timeoutMs = 20_000, childMs = 10_000 } = {}) {
  const pid = await programPid(app);
  const descendants = family(pid).map((p) => p.pid).filter((p) => p !== pid);
  const t0 = performance.now();
  if (how === "close") await closeMainWindow();
  else process.kill(pid, how);
  const still = await waitGone([pid], timeoutMs);
  const ms = still.length ? null : performance.now() - t0;
  const left = await waitGone(descendants, childMs);
  return { ms, left, pid };
}

/** The pids of running mpv processes under the program. */
export function mpvUnder(pid) {
  return family(pid)
    .filter((p) => p.exe.endsWith("/mpv") && alive(p.pid))
    .map((p) => p.pid);
}

/** Every JSON file of the data folder that does not read as JSON, and every temporary file. */
export async function brokenDataFiles(dataDir) {
  const broken = [];
  const walk = async (dir) => {
    let entries;
    try {
      entries = await readdir(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const path = join(dir, e.name);
      if (e.isDirectory()) await walk(path);
      else if (e.name.endsWith(".tmp")) broken.push(`${path} (temporary)`);
      else if (e.name.endsWith(".json")) {
        try {
          JSON.parse(await readFile(path, "utf8"));
        } catch {
          broken.push(path);
        }
      }
    }
  };
  await walk(dataDir);
  return broken;
}
