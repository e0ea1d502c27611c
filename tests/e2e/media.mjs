// What the player tests share: a short clip made with ffmpeg served with ranges on loopback,
// an "mpv" wrapper on PATH that picks the X11 output Xvfb can show, screen grabs, display
// modes added to the Xvfb screen for refresh-rate matching, and a fake cloud account that
// resolves through debrid.

import { execFile, spawn } from "node:child_process";
import { createReadStream, statSync } from "node:fs";
import { chmod, mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { once } from "node:events";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const run = (cmd, args, options = {}) =>
  new Promise((resolve, reject) =>
    execFile(cmd, args, { encoding: "buffer", maxBuffer: 64 << 20, ...options }, (err, stdout, stderr) =>
      err ? reject(new Error(`${cmd}: ${err.message} ${stderr}`)) : resolve(stdout),
    ),
  );

/**
 * A folder with the clip (`clip`), an "mpv" wrapper (on `path`) and an HTTP server for the clip
 * (`url`, with ranges).
 * `seconds` sets the clip's length; with `languages` (e.g. ["eng", "ger"]) it carries one sine
 * audio track per language.
 */
export async function playerFixture(t, { seconds = 20, languages = [] } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "brivanta-e2e-player-"));
  t.after(() => rm(dir, { recursive: true, force: true }));
  const clip = join(dir, "clip.mkv");
  const inputs = ["-f", "lavfi", "-i", `testsrc=size=320x240:rate=24:duration=${seconds}`];
  const maps = ["-map", "0:v"];
  languages.forEach((lang, i) => {
    inputs.push("-f", "lavfi", "-i", `sine=frequency=${440 * (i + 1)}:duration=${seconds}`);
    maps.push("-map", `${i + 1}:a`, `-metadata:s:a:${i}`, `language=${lang}`);
  });
  const audio = languages.length > 0 ? ["-c:a", "aac", "-b:a", "64k"] : [];
  await run("ffmpeg", ["-nostdin", "-y", "-loglevel", "error", ...inputs, ...maps,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", ...audio, clip]);
  await mkdir(join(dir, "bin"));
  await writeFile(join(dir, "bin", "mpv"), '#!/bin/sh\nexec /usr/bin/mpv --no-config --vo=x11 --ao=null "$@"\n');
  await chmod(join(dir, "bin", "mpv"), 0o755);

  const size = statSync(clip).size;
  const server = createServer((req, res) => {
    const range = /bytes=(\d+)-(\d*)/.exec(req.headers.range ?? "");
    const start = range ? Number(range[1]) : 0;
    const end = range && range[2] ? Number(range[2]) : size - 1;
    res.writeHead(range ? 206 : 200, {
      "content-type": "video/x-matroska",
      "accept-ranges": "bytes",
      "content-length": end - start + 1,
      ...(range ? { "content-range": `bytes ${start}-${end}/${size}` } : {}),
    });
    createReadStream(clip, { start, end }).pipe(res);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  t.after(() => server.close());
  return { url: `http://127.0.0.1:${server.address().port}/clip.mkv`, path: `${join(dir, "bin")}:${process.env.PATH}`, clip };
}

/** Raw RGB pixels of a part of the screen. */
export async function grab(x, y, w, h) {
  const rgb = await run("import", ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "+repage", "-depth", "8", "rgb:-"]);
  return { w, h, at: (i, j) => [...rgb.subarray((j * w + i) * 3, (j * w + i) * 3 + 3)] };
}

export function colours(shot) {
  const seen = new Set();
  for (let j = 0; j < shot.h; j += 2) for (let i = 0; i < shot.w; i += 2) seen.add(shot.at(i, j).join(","));
  return seen.size;
}

/**
 * Adds display modes of `width` × `height` at each rate in `rates` to the Xvfb screen for the
 * rest of the test (tests/e2e/xmodes.py holds them).
 */
export async function extraDisplayModes(t, width, height, rates) {
  const helper = join(dirname(fileURLToPath(import.meta.url)), "xmodes.py");
  const child = spawn("python3", [helper, String(width), String(height), ...rates.map(String)], { stdio: ["pipe", "pipe", "inherit"] });
  t.after(() => child.stdin.end());
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const { value } = await lines.next();
  if (value !== "ready") throw new Error(`xmodes.py did not add the modes (${value})`);
}

/** The name and rate of the screen's current display mode, as xrandr lists it ("1280x800 0.00"). */
export async function currentDisplayMode() {
  const out = (await run("xrandr", ["-q"])).toString();
  for (const line of out.split("\n")) {
    const m = line.match(/^\s+(\S+)\s+(.*)$/);
    if (!m) continue;
    const rate = m[2].split(/\s+/).find((r) => r.includes("*"));
    if (rate) return `${m[1]} ${rate.replace(/[*+]/g, "")}`;
  }
  return null;
}

/** A fake cloud account with the one profile "Main" and an active EasyDebrid resolver that adds nothing to its cloud. */
export function easyDebridAccount(email, password) {
  return {
    email,
    password,
    profiles: [{ id: "p-main", name: "Main", default: true }],
    resolvers: [{ id: 1, name: "EasyDebrid", api_key: "EDKEY-123456", is_active: true, add_to_cloud: false }],
  };
}

/** Seconds shown by the player's time line ("m:ss / m:ss"). */
export async function shownSeconds(app) {
  const [m, s] = (await app.textOf(".player-time")).split(" / ")[0].split(":").map(Number);
  return m * 60 + s;
}

/** Waits until the player's time line shows at least `atLeast` seconds. */
export async function waitForSeconds(app, atLeast, timeoutMs = 30_000) {
  await app.driver.wait(async () => (await shownSeconds(app).catch(() => 0)) >= atLeast, timeoutMs).catch(async (e) => {
    throw new Error(`${e.message}: the clock never reached ${atLeast} s; ${await app.pageText()}`);
  });
}

/** A TMDB result page. */
export const tmdbList = (...results) => ({ page: 1, total_pages: 1, total_results: results.length, results });

/** TMDB's answers for `show` (id 1399) as a series of one season with two episodes of
 * `runtime` minutes, whose IMDb id is `imdb`. */
export function twoEpisodeSeries(show, { imdb, runtime }) {
  return {
    "tv/1399": {
      ...show,
      genres: [{ id: 18, name: "Drama" }],
      status: "Returning Series",
      seasons: [{ season_number: 1, name: "Season 1", episode_count: 2 }],
      credits: { cast: [], crew: [] },
      videos: { results: [] },
      external_ids: { imdb_id: imdb },
    },
    "tv/1399/season/1": {
      season_number: 1,
      name: "Season 1",
      episodes: [
        { episode_number: 1, name: "The Heirs", overview: "It begins.", runtime, air_date: "2024-04-17" },
        { episode_number: 2, name: "The Rogue Prince", overview: "It goes on.", runtime, air_date: "2024-04-24" },
      ],
    },
    "tv/1399/recommendations": tmdbList(),
  };
}
