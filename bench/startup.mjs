// Start-up and bridge round-trip figures of the real program, beside a bare WebKitGTK window
// (bench/bare_webview) measured the same way in the same run. Both are started through
// WebKitWebDriver, so the driver's own cost is in both figures. Prints figures only.
//
//   node bench/startup.mjs [--small]   (under xvfb-run; BRIVANTA_BINARY and BRIVANTA_BARE name the programs)
import { join } from "node:path";
import { startApp, REPO_ROOT } from "../tests/e2e/harness.mjs";

const small = process.argv.includes("--small");
const runs = small ? 2 : 7;
const pings = small ? 100 : 1000;
const program = process.env.BRIVANTA_BINARY || join(REPO_ROOT, "build", "brivanta");
const bare = process.env.BRIVANTA_BARE || join(REPO_ROOT, "build", "bare_webview");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startUp(binary, browserName, ready) {
  const t0 = performance.now();
  const app = await startApp({ name: `bench-${browserName}`, binary, browserName });
  try {
    await app.driver.wait(ready, 20_000);
    return { ms: performance.now() - t0, app };
  } catch (e) {
    await app.close();
    throw e;
  }
}

// Average round trip of `n` calls made one after another inside the page.
async function roundTrip(app, call, n) {
  return app.driver.executeAsyncScript(
    `const [n, done] = arguments;
     const call = ${call};
     (async () => {
       for (let i = 0; i < 20; i++) await call(i);
       const t0 = performance.now();
       for (let i = 0; i < n; i++) await call(i);
       done((performance.now() - t0) / n);
     })().catch((e) => done(-1));`,
    n,
  );
}

const ours = { start: [], rt: [] };
const peer = { start: [], rt: [] };
for (let i = 0; i < runs; i++) {
  const a = await startUp(program, "brivanta", async (d) =>
    (await d.executeScript("return document.body && document.body.dataset.ready === '1'")) === true);
  ours.start.push(a.ms);
  ours.rt.push(await roundTrip(a.app, "(i) => window.__BRIVANTA__.invoke('ping', {echo: 'sample-' + i})", pings));
  await a.app.close();

  const b = await startUp(bare, "bare", async (d) => (await d.executeScript("return document.readyState")) === "complete");
  peer.start.push(b.ms);
  peer.rt.push(await roundTrip(b.app, "(i) => window.webkit.messageHandlers.bare.postMessage('sample-' + i)", pings));
  await b.app.close();
}

const fmt = (x) => x.toFixed(3);
const s1 = median(ours.start), s2 = median(peer.start);
const r1 = median(ours.rt), r2 = median(peer.rt);
console.log(`startup: brivanta ${fmt(s1)} ms to page ready, bare webview ${fmt(s2)} ms to empty page, ratio ${fmt(s1 / s2)} (median of ${runs})`);
console.log(`bridge round trip: brivanta ping ${fmt(r1)} ms, bare script message ${fmt(r2)} ms, ratio ${fmt(r1 / r2)} (${pings} calls)`);
