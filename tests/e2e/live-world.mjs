// The fake cloud's seed of an account ("Ann", one profile "Main") whose Primary Live TV
// playlist is an M3U list served by the loopback panel at `path`, an M3U list builder, and the
// start of such a world signed in on Home, and the playlist's "Force update".

import assert from "node:assert/strict";
import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

/** `delays` ({PATH: MS}, optional): panel paths answered that many milliseconds late. */
export function m3uPrimarySeed({ email, password, playlistId, name, path, m3u, delays }) {
  return {
    accounts: [
      {
        email,
        password,
        displayName: "Ann",
        profiles: [{ id: "p-main", name: "Main", default: true }],
        playlists: [
          {
            xcapi_id: playlistId,
            name_collection: name,
            url: `{iptv}${path}`,
            playlist_type: "generic_m3u",
            is_primary_live_tv: true,
            enabled_as_media_source: false,
            is_active: true,
          },
        ],
      },
    ],
    iptv: { panel: {}, files: { [path]: m3u }, ...(delays ? { delays } : {}) },
  };
}

/**
 * An M3U list of `groups` ([name, count] pairs, in this order; a null name for channels
 * without a group), each channel named by `nameOf(group, n)`; channel i is "live:m3u:i".
 */
export function m3uOf(groups, nameOf) {
  let text = "#EXTM3U\n";
  let i = 0;
  for (const [group, count] of groups)
    for (let n = 0; n < count; n++, i++) {
      const title = group === null ? "" : ` group-title="${group}"`;
      text += `#EXTINF:-1 tvg-id="c${i}.tv"${title},${nameOf(group, n)}\n{iptv}/live/m/${i}.ts\n`;
    }
  return text;
}

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

/**
 * The fake cloud with the `m3u` list as Primary ("Rules List", at "/rules.m3u", answered
 * `delayMs` late when given), and the program signed in as "Main"; both end with the test.
 * Answers {app, cloud, email}.
 */
export async function startM3uWorldWithCloud(t, name, m3u, { delayMs } = {}) {
  const delays = delayMs ? { "/rules.m3u": delayMs } : undefined;
  const cloud = await startFakeCloud(m3uPrimarySeed({ email: EMAIL, password: PASSWORD, playlistId: 7, name: "Rules List", path: "/rules.m3u", m3u, delays }));
  t.after(() => cloud.stop());
  const app = await startApp({ name, env: cloud.env });
  t.after(() => app.close());
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, "Main");
  return { app, cloud, email: EMAIL };
}

/** As `startM3uWorldWithCloud`, answering the program only. */
export async function startM3uWorld(t, name, m3u) {
  return (await startM3uWorldWithCloud(t, name, m3u)).app;
}

/** Opens the playlists screen once it lists `playlistName` and presses "Force update" in the
 * playlist's actions menu. */
export async function forceUpdate(app, playlistName) {
  await app.driver.executeScript('location.hash = "#/media-sources/playlists"');
  await app.waitForPageText(playlistName);
  await app.click("Actions");
  const force = await app.driver.executeScript(
    'return [...document.querySelectorAll("[role=menuitem]")].find((m) => m.querySelector("span")?.textContent === "Force update") ?? null',
  );
  assert.ok(force, "no Force update entry");
  await force.click();
}
