// The account's profile choice in the real window once the access token has expired (the page
// loaded again, or the program opened again): the program renews the session with its refresh
// token and goes on, so the profiles are listed and a choice lands Home, instead of the
// service's refusal over an empty gallery.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startFakeCloud } from "./fake-cloud.mjs";
import { By, startApp } from "./harness.mjs";

const EMAIL = "ann@example.com";
const PASSWORD = "correct horse";

const SEED = {
  accounts: [
    {
      email: EMAIL,
      password: PASSWORD,
      displayName: "Ann",
      profiles: [
        { id: "p-main", name: "Main", default: true },
        { id: "p-kids", name: "Kids", kid: true, pin: "1234" },
      ],
    },
  ],
};

/** The names on the profile tiles of the choice screen. */
async function tileNames(app) {
  const tiles = await app.driver.findElements(By.css(".profiles-screen .profile-tile__name"));
  return Promise.all(tiles.map((t) => t.getText()));
}

// The two ways back to the choice once the token has expired: the page loaded again, and the
// program closed there and opened again later. Each answers the app that shows the choice.
const COMEBACKS = [
  {
    how: "the page is loaded again",
    async back(app) {
      await app.driver.navigate().refresh();
      return app;
    },
  },
  {
    how: "the program is opened again",
    async back(app, cloud) {
      await app.close({ keepSandbox: true });
      return startApp({ name: app.name, env: cloud.env, sandbox: app.sandbox });
    },
  },
];

for (const { how, back } of COMEBACKS) {
  test(`on Who's watching? after the access token expired and ${how}, the profiles are listed and a PIN profile can be chosen`, async (t) => {
    const cloud = await startFakeCloud(SEED);
    t.after(() => cloud.stop());
    let app = await startApp({ name: `profiles-expired-token-${how}`, env: cloud.env });
    // The app of the last start: a restart ends the first one itself.
    t.after(() => app.close());
    await app.waitForReady();

    // Signed in, no profile chosen yet: the account's profile choice.
    await app.waitForUrl("/whos-watching");
    await app.click("Sign in");
    await app.waitForUrl("/login");
    await app.fill("Email", EMAIL);
    await app.fill("Password", PASSWORD);
    await app.click("Sign in");
    await app.waitForUrl("/profiles");
    await app.waitForPageText("Signed in as ann@example.com");
    assert.deepEqual(await tileNames(app), ["Main", "Kids"]);
    assert.equal(await cloud.requestCount("POST", "/api/v2/refresh"), 0);

    // The token expires while the program waits there.
    assert.deepEqual(await cloud.expireTokens(), {});
    app = await back(app, cloud);
    await app.waitForReady();
    await app.waitForUrl("/profiles");
    await app.waitForPageText("Signed in as ann@example.com");
    await app.waitFor(".profiles-screen .profile-tile__name");
    assert.deepEqual(await tileNames(app), ["Main", "Kids"]);
    const page = await app.pageText();
    assert.doesNotMatch(page, /HTTP 401|Invalid access token|No profiles returned/);
    assert.equal((await app.driver.findElements(By.css(".error-line"))).length, 0, page);
    assert.equal(await cloud.requestCount("POST", "/api/v2/refresh"), 1, "the session was renewed once");
    await app.screenshot(`profiles-after-token-expired-${how}`);

    // It expires again while the list is shown: the PIN check and the choice renew it too.
    assert.deepEqual(await cloud.expireTokens(), {});
    await app.click("Kids, Kids, PIN required");
    await app.waitFor('[role=dialog][aria-label="PIN for Kids"]');
    await app.fill("Enter PIN", "1234");
    await app.click("Continue");
    await app.waitForUrl(/#\/$/);
    await app.waitForText(".profile-chip__name", "Kids");
    await app.waitFor('[data-screen="home"]');
    assert.equal((await app.invokeOk("auth_get_status", {})).profileId, "p-kids");
    assert.equal(await cloud.requestCount("POST", "/api/v2/refresh"), 2);
    await app.screenshot(`profiles-chosen-after-token-expired-${how}`);
  });
}
