// The fake cloud's settings world (one account whose profile "Main" is "p-main", a TLS stream
// add-on, the debrid key checks, an Xtream panel and Trakt's device sign-in) with the program
// signed in to it, and the page steps the settings and media-sources tests take: open a route,
// find a field by its label's caption, type into it, press a button by the start of its text,
// fill in a new Xtream playlist.

import { startFakeCloud } from "./fake-cloud.mjs";
import { startApp } from "./harness.mjs";

/**
 * Starts the settings world for `email` and `password` and the program (`env` added to the
 * cloud's), signs in as the profile "p-main" through the bridge and reloads the page, which
 * then takes the signed-in profile from the native session. Answers { cloud, app }; a cloud
 * whose program did not come up is stopped.
 */
export async function startSettingsWorld({ name, email, password, env = {} }) {
  const cloud = await startFakeCloud({ settingsWorld: { email, password } });
  let app;
  try {
    app = await startApp({ name, env: { ...cloud.env, ...env } });
    await app.waitForReady();
    await app.invokeOk("auth_login", { email, password });
    await app.invokeOk("auth_select_profile", { profileId: "p-main", pin: null });
    // A WebDriver refresh returns once the new page has loaded; the guest screen it reloads on
    // then finds the signed-in profile and leads Home, which the journeys start from.
    await app.driver.navigate().refresh();
    await app.waitForReady();
    await app.waitForUrl(/#\/$/);
  } catch (e) {
    await app?.close();
    await cloud.stop();
    throw e;
  }
  return { cloud, app };
}

/** Opens `route` and waits until the page shows `text`. */
export async function go(app, route, text) {
  await app.driver.executeScript(`location.hash = ${JSON.stringify(route)}`);
  await app.waitForPageText(text);
}

/** The input, select or check box of the label whose caption (its span, else its text) is `caption`. */
export async function input(app, caption) {
  const script = `
    const name = arguments[0];
    for (const l of document.querySelectorAll("label")) {
      if (l.closest("[inert]")) continue;
      const span = l.querySelector(":scope > span");
      const text = (span ? span.textContent : l.textContent).trim();
      if (text === name) return l.querySelector("input, select");
    }
    return null;`;
  let el = null;
  await app.driver.wait(async () => (el = await app.driver.executeScript(script, caption)) !== null, 10_000, `no field ${caption}`);
  return el;
}

/** Clears the field captioned `caption` and types `text`. */
export async function type(app, caption, text) {
  const el = await input(app, caption);
  await el.clear();
  await el.sendKeys(text);
}

/** Clicks the first enabled button whose text starts with `start` (cards and menu entries carry a second line). */
export async function press(app, start) {
  const script = `
    const start = arguments[0];
    for (const b of document.querySelectorAll("button")) {
      if (b.closest("[inert]") || b.disabled) continue;
      if ((b.getAttribute("aria-label") || b.textContent).trim().startsWith(start)) return b;
    }
    return null;`;
  let el = null;
  await app.driver.wait(async () => (el = await app.driver.executeScript(script, start)) !== null, 10_000, `no button ${start}`);
  await el.click();
}

/**
 * From a playlists screen that lists none: opens Add playlist's XC API form and fills in
 * `playlistName`, the panel at `serverUrl` and the panel's viewer sign-in.
 */
export async function fillNewXtreamPlaylist(app, playlistName, serverUrl) {
  await go(app, "/media-sources/playlists", "No playlists yet");
  await app.click("Add playlist");
  await press(app, "XC API");
  await type(app, "Playlist name", playlistName);
  await type(app, "Server URL", serverUrl);
  await type(app, "Username", "viewer");
  await type(app, "Password", "secret-pass");
}
