// Start-up, idle memory and bridge round-trip figures of the real program, beside a bare
// WebKitGTK window (bench/bare_webview) measured the same way in the same run. Both are started
// through WebKitWebDriver, so the driver's own cost is in both start-up figures; memory counts
// the program and the web processes it started (RSS and PSS), never the driver. Prints figures
// only, each with its goal.
//
//   node bench/startup.mjs [--small]   (under xvfb-run; BRIVANTA_BINARY and BRIVANTA_BARE name the programs)
import { join } from "node:path";
import { startApp, REPO_ROOT } from "../tests/e2e/harness.mjs";
import { commandOf, processesBelow, rollup } from "./processes.mjs";

const small = process.argv.includes("--small");
const runs = small ? 2 : 7;
const pings = small ? 100 : 1000;
const program = process.env.BRIVANTA_BINARY || join(REPO_ROOT, "build", "brivanta");
const bare = process.env.BRIVANTA_BARE || join(REPO_ROOT, "build", "bare_webview");

const idleMs = small ? 1000 : 3000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** RSS and PSS (MB) of every process below the driver, the driver itself left out. */
function memoryBelow(driverPid) {
  const below = processesBelow(driverPid);
  let rss = 0, pss = 0, web = 0;
  for (const pid of below) {
    const r = rollup(pid, "Rss");
    rss += r;
    pss += rollup(pid, "Pss");
    if (commandOf(pid).startsWith("WebKitWebProces")) web += r;
  }
  return { rss: rss / 1024, pss: pss / 1024, web: web / 1024 };
}

/** Memory of the app once it has been idle for a while after its page was ready. */
async function idleMemory(app) {
  await sleep(idleMs);
  return memoryBelow(app.server.child.pid);
}

async function startUp(binary, browserName, ready) {
  const t0 = performance.now();
  const app = await startApp({ name: `bench-${browserName}`, binary, browserName });
  try {
    // Polled every 5 ms: the driver's default step of 200 ms would round both start-ups up
    // to its own step rather than to the moment the page was ready.
    await app.driver.wait(ready, 20_000, undefined, 5);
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

const ours = { start: [], rt: [], mem: [] };
const peer = { start: [], rt: [], mem: [] };
for (let i = 0; i < runs; i++) {
  const a = await startUp(program, "brivanta", async (d) =>
    (await d.executeScript("return document.body && document.body.dataset.ready === '1'")) === true);
  ours.start.push(a.ms);
  ours.mem.push(await idleMemory(a.app));
  ours.rt.push(await roundTrip(a.app, "(i) => window.__BRIVANTA__.invoke('ping', {echo: 'sample-' + i})", pings));
  await a.app.close();

  const b = await startUp(bare, "bare", async (d) => (await d.executeScript("return document.readyState")) === "complete");
  peer.start.push(b.ms);
  peer.mem.push(await idleMemory(b.app));
  peer.rt.push(await roundTrip(b.app, "(i) => window.webkit.messageHandlers.bare.postMessage('sample-' + i)", pings));
  await b.app.close();
}

const fmt = (x) => x.toFixed(3);
const s1 = median(ours.start), s2 = median(peer.start);
const r1 = median(ours.rt), r2 = median(peer.rt);
const mem = (list, key) => median(list.map((m) => m[key]));
const m1 = mem(ours.mem, "rss"), m2 = mem(peer.mem, "rss");
const p1 = mem(ours.mem, "pss"), p2 = mem(peer.mem, "pss");
const w1 = mem(ours.mem, "web"), w2 = mem(peer.mem, "web");
console.log(`startup: brivanta ${fmt(s1)} ms to page ready, bare webview ${fmt(s2)} ms to empty page, ratio ${fmt(s1 / s2)} (goal <= 1.3; median of ${runs})`);
console.log(
  `idle memory after ${idleMs} ms: brivanta ${m1.toFixed(1)} MB RSS (PSS ${p1.toFixed(1)}, web process ${w1.toFixed(1)}), ` +
    `bare webview ${m2.toFixed(1)} MB RSS (PSS ${p2.toFixed(1)}, web process ${w2.toFixed(1)}), ` +
    `ratio ${fmt(m1 / m2)} (goal <= 1.1; PSS ${fmt(p1 / p2)})`,
);
console.log(`bridge round trip: brivanta ping ${fmt(r1)} ms, bare script message ${fmt(r2)} ms, ratio ${fmt(r1 / r2)} (goal <= 1.5; ${pings} calls)`);
