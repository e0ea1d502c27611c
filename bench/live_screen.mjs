// The live screen at a real playlist's size, in the real window against the fake cloud and a
// loopback list host: an M3U list of 50,000 channels in 20 groups (one of 20,000) with a guide
// for 2,000 channels × 24 h, beside the same screen with 500 channels (the same shape at a
// hundredth) in the same run. Each list is imported once, then Live is opened six times and
// used: A–Z, a star and a search key (each several times, the median kept), "Load more" up to
// 1,000 rows and a scroll. Each figure is printed with its ratio to the 500-channel figure and
// its goal; nothing is asserted on them. A run that could not take every figure (a step that
// threw or whose outcome was not shown in time, an import that did not finish, a figure that
// reads n/a) says what it lacked after the figures and ends with 1.
//
//   node bench/live_screen.mjs [--small] [--no-heartbeat]   (under xvfb-run; BRIVANTA_BINARY names the program)
//
// Times are taken inside the page from the action to the frame after the page shows its
// outcome. "Longest page task" is the longest gap of a heartbeat on the page's main thread (a
// timer every 5 ms) during the action: a task that held the thread delays the next beat, so the
// gap bounds the task from above (and from below less one period). "Longest frame gap" is the
// longest time between two animation frames during the action: the frame pacing, which also
// stalls when the page's thread is free but the compositor is not (the first opening of Live
// shows that). --no-heartbeat leaves the heartbeat out, to compare the other figures without
// it. Bridge calls are counted by wrapping the page's message port; a call's time there is its
// round trip, from the message to the answer's text back in the page (the parse follows). The
// first live_channels call carries the whole list; later ones name the tag of the answer the
// page kept and, the text being unchanged, are answered {"kept": tag}: the two are printed apart.
//
// The guide draws only the rows in view, so the bench reads the list through the page's own
// marks rather than by counting row elements: the guide grid's `data-shown-rows` (the rows
// "Load more" has shown, drawn or not), the A–Z toggle's and the "Load more" button's
// `data-testid`. A screenshot of the large screen after "Load more" goes to artifacts/bench/.
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { startFakeCloud } from "../tests/e2e/fake-cloud.mjs";
import { By, REPO_ROOT, sleep, startApp } from "../tests/e2e/harness.mjs";
import { commandOf, processesBelow, rollup } from "./processes.mjs";

const small = process.argv.includes("--small");
const heartbeat = !process.argv.includes("--no-heartbeat");
// The heartbeat's period: short beside the 200 ms a task may take, long beside a timer's cost.
const BEAT_MS = 5;
// The full run's shape; the small run keeps the shape at sizes that take seconds.
const BIG = small ? { channels: 2000, bigGroup: 800, guided: 80 } : { channels: 50_000, bigGroup: 20_000, guided: 2000 };
const PEER = small ? { channels: 200, bigGroup: 80, guided: 8 } : { channels: 500, bigGroup: 200, guided: 20 };
const GROUPS = 20;
// Live is opened six times; the small run opens it three times.
const OPENINGS = small ? 3 : 6;
const PAGE_ROWS = 40;
const LOAD_MORE = small ? 2 : 24;
// The star and the search key are each timed this many times.
const REPEATS = small ? 3 : 5;
const SCROLL_FRAMES = small ? 20 : 90;
const IMPORT_MS = small ? 60_000 : 600_000;
// The longest wait for one action's outcome: a missed outcome prints n/a, the run goes on and
// ends with 1.
const WAIT_MS = small ? 15_000 : 25_000;
// The answer is delivered and its memory given back on the event-loop thread: a moment's rest
// before memory is read.
const SETTLE_MS = small ? 250 : 1500;
const EMAIL = "liv@example.com";
const PASSWORD = "many channels";
const PLAYLIST_ID = 9;

const words = ["Alpha", "Bravo", "Nova", "Prime", "Metro", "Vista", "Echo", "Delta", "Orbit", "Zenith", "Kilo",
  "Lima", "Sierra", "Tango", "Union", "Vector", "Yankee", "Quartz", "Juliet", "Harbor"];

/** XMLTV time "YYYYMMDDHHMMSS +0000". */
const guideTime = (sec) => `${new Date(sec * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14)} +0000`;

/** The M3U list and its XMLTV guide: channel i of the first `bigGroup` is in group 1, the others spread over 19. */
function playlist(shape) {
  const lines = [`#EXTM3U url-tvg="{iptv}/guide.xml"`];
  for (let i = 0; i < shape.channels; i++) {
    const group = i < shape.bigGroup ? 1 : 2 + ((i - shape.bigGroup) % (GROUPS - 1));
    // Names in an order that A–Z changes: the words cycle against the numbers.
    const name = `${words[(i * 7) % words.length]} ${words[(i * 3 + 1) % words.length]} ${i}`;
    const id = i < shape.guided ? ` tvg-id="ch${i}.bench"` : "";
    lines.push(`#EXTINF:-1${id} tvg-logo="{iptv}/logo/${i}.png" group-title="Group ${group}",${name}`);
    lines.push(`{iptv}/live/bench/${i}.ts`);
  }
  const hour = Math.floor(Date.now() / 3_600_000) * 3600;
  const guide = ['<?xml version="1.0" encoding="UTF-8"?>', "<tv>"];
  for (let i = 0; i < shape.guided; i++) guide.push(`<channel id="ch${i}.bench"><display-name>Ch ${i}</display-name></channel>`);
  for (let i = 0; i < shape.guided; i++)
    for (let h = -2; h < 22; h++) {
      const start = hour + h * 3600;
      guide.push(`<programme start="${guideTime(start)}" stop="${guideTime(start + 3600)}" channel="ch${i}.bench"><title>Show ${i}.${h + 2}</title></programme>`);
    }
  guide.push("</tv>");
  return { m3u: `${lines.join("\n")}\n`, guide: `${guide.join("\n")}\n` };
}

function seed(shape) {
  const { m3u, guide } = playlist(shape);
  return {
    accounts: [
      {
        email: EMAIL,
        password: PASSWORD,
        displayName: "Liv",
        profiles: [{ id: "p-main", name: "Main", default: true }],
        playlists: [
          {
            xcapi_id: PLAYLIST_ID,
            name_collection: "Bench List",
            url: "{iptv}/list.m3u",
            playlist_type: "generic_m3u",
            is_primary_live_tv: true,
            enabled_as_media_source: false,
            is_active: true,
          },
        ],
      },
    ],
    iptv: { panel: {}, files: { "/list.m3u": m3u, "/guide.xml": guide } },
  };
}

// Installed once in the page: the bridge calls made (command, time to answer, answer size),
// the longest gap between two animation frames and the longest gap between two heartbeats
// since the last reset.
const INSTALL = `
  if (!window.__bench) {
    const b = { calls: [], last: performance.now(), maxGap: 0, counting: false, beatLast: performance.now(), maxBeat: 0 };
    window.__bench = b;
    const port = window.webkit.messageHandlers.brivanta;
    const post = port.postMessage;
    const wrapped = function (text) {
      let cmd = "";
      try { cmd = JSON.parse(text).cmd; } catch (_) {}
      const call = { cmd, t0: performance.now() };
      b.calls.push(call);
      const answer = post.call(this, text);
      // An answer that is the kept value's tag is a short {"kept": tag}, never the list itself.
      answer.then((t) => { call.ms = performance.now() - call.t0; call.chars = t.length; call.kept = t.length < 512 && /^\s*\{\s*"kept"\s*:/.test(t); },
        () => { call.ms = performance.now() - call.t0; call.failed = true; });
      return answer;
    };
    try { port.postMessage = wrapped; } catch (_) {}
    if (port.postMessage !== wrapped)
      try { Object.defineProperty(port, "postMessage", { value: wrapped, configurable: true, writable: true }); } catch (_) {}
    b.counting = port.postMessage === wrapped;
    const tick = (t) => { if (t - b.last > b.maxGap) b.maxGap = t - b.last; b.last = t; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    if (${heartbeat}) {
      const beat = () => {
        const t = performance.now();
        if (t - b.beatLast > b.maxBeat) b.maxBeat = t - b.beatLast;
        b.beatLast = t;
        setTimeout(beat, ${BEAT_MS});
      };
      setTimeout(beat, ${BEAT_MS});
    }
    // Resolves at the frame after check() first holds, or with null after limit ms.
    b.until = (check, limit) => new Promise((resolve) => {
      const t0 = performance.now();
      const step = () => {
        let ok = false;
        try { ok = check(); } catch (_) {}
        if (ok) requestAnimationFrame(() => resolve(performance.now()));
        else if (performance.now() - t0 > limit) resolve(null);
        else setTimeout(step, 4);
      };
      step();
    });
  }
  return window.__bench.counting;`;

// The row elements drawn (those in view and a margin), the rows the list shows, and the toggles.
const ROWS = '[...document.querySelectorAll("[data-channel-row]")]';
const SHOWN = 'Number(document.querySelector("[data-testid=guide-grid]")?.dataset.shownRows ?? 0)';
const AZ = 'document.querySelector("[data-testid=live-az]")';
const MORE = 'document.querySelector("[data-testid=live-load-more]")';
// The drawn rows' names are in A–Z order (the page's collator compares them the same way).
const SORTED = `(() => { const names = ${ROWS}.map((r) => r.querySelector(".live-channel-btn__name")?.textContent ?? "");
  const c = new Intl.Collator(undefined, { sensitivity: "base" });
  return names.length > 1 && names.every((n, i) => i === 0 || c.compare(names[i - 1], n) <= 0); })()`;

/** Runs `act` in the page and answers {ms, gap, task} once `check` holds (ms null when it never did). */
async function timed(app, act, check, limitMs = WAIT_MS) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const b = window.__bench;
     const before = ${ROWS}.map((r) => r.dataset.channelRow).join();
     const rowsNow = () => ${ROWS};
     const shownNow = () => ${SHOWN};
     b.maxGap = 0; b.last = performance.now();
     b.maxBeat = 0; b.beatLast = performance.now();
     const t0 = performance.now();
     try { ${act} } catch (e) { done({ ms: null, gap: null, task: null, error: String(e) }); return; }
     b.until(() => (${check}), ${limitMs}).then((t) => done({ ms: t === null ? null : t - t0, gap: b.maxGap, task: ${heartbeat} ? b.maxBeat : null }));`,
  );
}

/** Kilobytes of RSS of the program's own process and of its web processes. */
function memory(app) {
  let native = 0, web = 0;
  for (const pid of processesBelow(app.server.child.pid)) {
    const name = commandOf(pid);
    if (name === "brivanta") native += rollup(pid, "Rss");
    else if (name.startsWith("WebKitWebProces")) web += rollup(pid, "Rss");
  }
  return { native, web };
}

// Progress on standard error with BRIVANTA_BENCH_VERBOSE=1.
const note = (text) => process.env.BRIVANTA_BENCH_VERBOSE && process.stderr.write(`live screen: ${text}\n`);

// What the run could not measure; any entry makes it end with 1 after the figures.
const lacking = [];
const lack = (text) => {
  lacking.push(text);
  note(`lacking: ${text}`);
};

const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : null);

/** Repeats of one action: the median time, and the longest frame gap and page task of any. */
function medianOf(results) {
  const worst = (key) => (results.some((r) => r[key] !== null && r[key] !== undefined) ? Math.max(...results.map((r) => r[key] ?? 0)) : null);
  const times = results.map((r) => r.ms);
  return { ms: times.every((t) => t !== null) ? median(times) : null, gap: worst("gap"), task: worst("task"), all: times };
}

async function importList(app, sandbox) {
  const folder = join(sandbox.dirs.data, "com.brivanta.app", "cache", "playlist");
  const started = await app.invoke("playlists_run_import", { request: { id: PLAYLIST_ID, mode: "auto" } });
  if (!started.ok) throw new Error(`the import did not start: ${started.error}`);
  const deadline = Date.now() + IMPORT_MS;
  while (Date.now() < deadline) {
    if (existsSync(join(folder, `${PLAYLIST_ID}_live.json`)) && existsSync(join(folder, `${PLAYLIST_ID}_epg.json`))) return true;
    await sleep(250);
  }
  return false;
}

/** One size's run; answers its figures. */
async function measure(shape, label) {
  const cloud = await startFakeCloud(seed(shape));
  const out = { label, channels: shape.channels };
  let app;
  let peakWeb = 0;
  let sampler;
  try {
    app = await startApp({ name: `bench-live-${label}`, env: cloud.env });
    await app.waitForReady();
    // Every wait inside the page ends by itself within its own limit.
    await app.driver.manage().setTimeouts({ script: 120_000 });
    await app.signInFromStart(EMAIL, PASSWORD, "Main");
    const t0 = performance.now();
    note(`${label}: signed in, importing`);
    out.imported = await importList(app, app.sandbox);
    note(`${label}: imported ${out.imported} in ${fmt(performance.now() - t0)} ms`);
    out.importMs = performance.now() - t0;
    if (!out.imported)
      lack(`${label}: the ${shape.channels}-channel import had not written the list and the guide after ${fmt(out.importMs / 1000)} s`);
    await sleep(1000);
    sampler = setInterval(() => (peakWeb = Math.max(peakWeb, memory(app).web)), 100);
    const go = (path) => app.driver.executeScript(`location.hash = ${JSON.stringify(`#${path}`)}`);
    await go("/media-sources/playlists");
    await app.waitForPageText("Bench List");
    out.counting = await app.driver.executeScript(INSTALL);
    if (!out.counting) lack(`${label}: bridge calls could not be counted (the page's message port could not be wrapped)`);
    // One timed action; an outcome not shown, or an action that threw, is a figure the run lacks.
    const step = async (what, act, check) => {
      const r = await timed(app, act, check);
      if (r.error) lack(`${label}: ${what} threw: ${r.error}`);
      else if (r.ms === null) lack(`${label}: ${what}: the outcome was not shown within ${WAIT_MS} ms`);
      return r;
    };

    const opens = [];
    const rss = [];
    for (let i = 0; i < OPENINGS; i++) {
      if (i > 0) {
        await go("/media-sources/playlists");
        await app.driver
          .wait(() => app.driver.executeScript("return !document.querySelector('[data-screen=live]')"), 10_000)
          .catch(() => lack(`${label}: the live screen did not close before opening ${i + 1}`));
        await sleep(small ? 50 : 300);
      }
      opens.push(await step(`opening ${i + 1} of Live`, 'location.hash = "#/live"', "rowsNow().length > 0"));
      note(`${label}: opening ${i + 1}: ${JSON.stringify(opens.at(-1))}`);
      await sleep(SETTLE_MS);
      rss.push(memory(app).native);
    }
    out.opens = opens;
    out.rss = rss;
    const calls = await app.driver.executeScript('return window.__bench.calls.filter((c) => c.cmd === "live_channels")');
    out.listCalls = calls;

    note(`${label}: A–Z`);
    out.az = await step("A–Z", `${AZ}.click()`, `${AZ}.getAttribute("aria-pressed") === "true" && rowsNow().length > 0 && ${SORTED}`);
    // A star and a search key take milliseconds, where one neighbour's burst on this shared
    // machine weighs as much as the work: each is timed several times and the median kept.
    const stars = [];
    for (let i = 0; i < REPEATS; i++) {
      await sleep(small ? 50 : 200);
      stars.push(await step(
        `star ${i + 1}`,
        `const star = document.querySelector('[data-channel-row] button[aria-label^="Favorite "]');
         window.__benchStar = star.getAttribute("aria-label").slice("Favorite ".length);
         star.click();`,
        '[...document.querySelectorAll("[data-channel-row] button[aria-label]")].some((b) => b.getAttribute("aria-label") === "Unfavorite " + window.__benchStar)',
      ));
    }
    out.star = medianOf(stars);
    const typeKey = (text) => `const input = document.querySelector('input[aria-label="Search channels"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(text)});
       input.dispatchEvent(new Event("input", { bubbles: true }));`;
    const changed = '(rowsNow().map((r) => r.dataset.channelRow).join() !== before || document.querySelector(".live-guide .live-empty"))';
    await app.driver.executeScript(`window.__benchCategory = ${ROWS}.map((r) => r.dataset.channelRow).join()`);
    const searches = [];
    for (let i = 0; i < REPEATS; i++) {
      searches.push(await step(`search ${i + 1}`, typeKey("7"), changed));
      // The search is cleared by a real key, and the category's first rows are back before going on
      // (the rows drawn below the view may be one more or fewer than before: the same rows from
      // the top are what counts).
      await app.driver.findElement(By.css('input[aria-label="Search channels"]')).sendKeys("\uE003");
      await app.driver
        .wait(() => app.driver.executeScript(
          `const now = ${ROWS}.map((r) => r.dataset.channelRow), was = window.__benchCategory.split(",");
           return document.querySelector('input[aria-label="Search channels"]')?.value === "" && now.length > 0 &&
             now.slice(0, was.length).every((id, k) => id === was[k]);`,
        ), 10_000)
        .catch(() => lack(`${label}: the search ${i + 1} did not clear`));
      await sleep(small ? 100 : 500);
    }
    out.search = medianOf(searches);

    // "Load more" until 1,000 rows (or the group's end: a list of a few hundred rows is shown
    // whole, with no button), then the guide requests of the last one.
    note(`${label}: load more`);
    out.more = [];
    for (let i = 0; i < LOAD_MORE; i++) {
      if (!(await app.driver.executeScript(`return !!${MORE}`))) break;
      const r = await step(
        `"Load more" ${i + 1}`,
        `window.__benchRows = shownNow(); window.__benchMoreAt = performance.now(); ${MORE}.click();`,
        "shownNow() > window.__benchRows && rowsNow().length > 0",
      );
      out.more.push(r);
      if (r.error || r.ms === null) break;
    }
    await sleep(1500);
    const last = await app.driver.executeScript(
      `return { rows: ${SHOWN}, drawn: ${ROWS}.length, nodes: document.getElementsByTagName("*").length,
                guide: window.__bench.calls.filter((c) => c.cmd === "live_epg_grid" && c.t0 >= (window.__benchMoreAt ?? Infinity)).length };`,
    );
    out.rows = last.rows;
    out.drawn = last.drawn;
    out.nodes = last.nodes;
    out.guideRequests = out.more.length ? last.guide : null;
    out.scroll = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const grid = document.querySelector("[data-testid=guide-grid]");
       if (!grid) { done(null); return; }
       grid.scrollTop = 0;
       const gaps = [];
       let last = null, n = 0;
       const step = (t) => {
         if (last !== null) gaps.push(t - last);
         last = t;
         grid.scrollTop += 120;
         if (++n < ${SCROLL_FRAMES} && grid.scrollTop + grid.clientHeight < grid.scrollHeight) requestAnimationFrame(step);
         else { gaps.sort((a, b) => a - b); done(gaps.length ? gaps[Math.floor(gaps.length / 2)] : null); }
       };
       requestAnimationFrame(step);`,
    );
    clearInterval(sampler);
    sampler = undefined;
    out.peakWeb = peakWeb;
    if (!small && label === "big") {
      // What a person sees at this size, after "Load more" and the scroll.
      const folder = join(REPO_ROOT, "artifacts", "bench");
      await mkdir(folder, { recursive: true });
      out.shot = join(folder, `live-screen-${shape.channels}.png`);
      await writeFile(out.shot, Buffer.from(await app.driver.takeScreenshot(), "base64"));
    }
  } finally {
    if (sampler) clearInterval(sampler);
    if (app) await app.close();
    await cloud.stop();
  }
  return out;
}

const fmt = (x, digits = 0) => (x === null || x === undefined || Number.isNaN(x) ? "n/a" : x.toFixed(digits));
const known = (x) => x !== null && x !== undefined && !Number.isNaN(x);
const ratioOf = (a, b) => (known(a) && known(b) && b ? a / b : null);
const ratio = (a, b) => fmt(ratioOf(a, b), 2);
const verdict = (ok) => (ok === null ? "" : ok ? "met" : "MISSED");
/**
 * One figure: the peer's, the large run's, their ratio, the goal and whether it is met (null: no
 * verdict). A figure that reads n/a is one the run lacks, unless `mayLack` says that side has
 * none to take ("peer", or true for both).
 */
const line = (name, big, peer, unit, goal, ok = null, digits = 0, mayLack = false) => {
  for (const [side, x] of [["big", big], ["peer", peer]])
    if (!known(x) && mayLack !== true && mayLack !== side) lack(`${name}: no figure at ${side === "big" ? BIG.channels : PEER.channels} channels`);
  console.log(
    `  ${name.padEnd(46)} ${fmt(peer, digits).padStart(9)} ${unit.padEnd(4)} | ${fmt(big, digits).padStart(9)} ${unit.padEnd(4)} | ratio ${ratio(big, peer).padStart(6)} | ${goal.padEnd(34)} ${verdict(ok)}`,
  );
};
/** Met when the large figure is within `times` the peer's (no verdict without both). */
const within = (big, peer, times) => (known(big) && known(peer) && peer > 0 ? big <= times * peer : null);
const atMost = (x, limit) => (known(x) ? x <= limit : null);

let peer, big;
try {
  peer = await measure(PEER, "peer");
  big = await measure(BIG, "big");
} catch (e) {
  // A run that could not finish says why and fails.
  console.log(`live screen: the run did not finish: ${String(e?.message ?? e).split("\n")[0]}`);
  note(e?.stack ?? String(e));
  process.exit(1);
}

console.log(`live screen: ${big.channels} channels (group of ${BIG.bigGroup}, guide ${BIG.guided} × 24 h) beside ${peer.channels} channels, in the real window${small ? " (small run)" : ""}`);
for (const r of [peer, big])
  if (!r.imported) console.log(`  the ${r.channels}-channel import had not written the list and the guide after ${fmt(r.importMs / 1000)} s; figures below are of what was there`);
if (!big.counting || !peer.counting) console.log("  bridge calls could not be counted (the page's message port could not be wrapped)");
for (const r of [peer, big]) {
  const open = r.listCalls.filter((c) => c.ms === undefined).length;
  const failed = r.listCalls.filter((c) => c.failed).length;
  if (open) lack(`${r.label}: ${open} live_channels call(s) had no answer when the calls were read`);
  if (failed) lack(`${r.label}: ${failed} live_channels call(s) were refused`);
}
console.log(`  ${"figure".padEnd(46)} ${`${peer.channels} ch`.padStart(14)} | ${`${big.channels} ch`.padStart(14)} |`);
const at = (r, k) => r[k]?.ms ?? null;
const x2 = "within 2× of the peer";
const openFirst = [at(big.opens, 0), at(peer.opens, 0)];
line("open Live → rows shown, first", ...openFirst, "ms", x2, within(...openFirst, 2));
const openMedian = [median(big.opens.map((o) => o.ms).filter(known)), median(peer.opens.map((o) => o.ms).filter(known))];
line(`open Live → rows shown, median of ${OPENINGS}`, ...openMedian, "ms", x2, within(...openMedian, 2));
// The first answered call that carried the list itself, and the calls answered {"kept": tag}.
const wholeCall = (r) => r.listCalls.find((c) => known(c.chars) && !c.kept) ?? null;
const keptCalls = (r) => r.listCalls.filter((c) => known(c.chars) && c.kept);
const wholeMs = (r) => wholeCall(r)?.ms ?? null;
const keptMs = (r) => median(keptCalls(r).map((c) => c.ms));
const listKb = (r) => (wholeCall(r) ? wholeCall(r).chars / 1024 : null);
line("live_channels whole answer (1st call)", wholeMs(big), wholeMs(peer), "ms", "a fraction of a second", atMost(wholeMs(big), 500));
line(`live_channels kept (median of ${keptCalls(big).length} | ${keptCalls(peer).length})`, keptMs(big), keptMs(peer), "ms",
  `<= ¼ of the whole (${ratio(keptMs(big), wholeMs(big))})`, known(keptMs(big)) && known(wholeMs(big)) ? keptMs(big) <= wholeMs(big) / 4 : null, 1);
line("live_channels whole answer (kilo-characters)", listKb(big), listKb(peer), "kB", "—");
for (const [name, key] of [["A–Z on → sorted rows shown", "az"], [`star a channel with A–Z on (median of ${REPEATS})`, "star"], [`search, first key → list shown (median of ${REPEATS})`, "search"]])
  line(name, at(big, key), at(peer, key), "ms", x2, within(at(big, key), at(peer, key), 2));
const moreMs = (r) => median(r.more.map((m) => m.ms).filter(known));
// Lists of a few hundred rows are shown whole: the peer may have no "Load more" to time.
line(`"Load more" (median of ${big.more.length} | ${peer.more.length})`, moreMs(big), moreMs(peer), "ms", peer.more.length ? x2 : "<= 200 ms (the peer shows its list whole)",
  peer.more.length ? within(moreMs(big), moreMs(peer), 2) : atMost(moreMs(big), 200), 0, peer.more.length ? false : "peer");
line(`rows shown after "Load more" (drawn ${big.drawn} | ${peer.drawn})`, big.rows, peer.rows, "", `${PAGE_ROWS * (LOAD_MORE + 1)} at the large size`, big.rows === PAGE_ROWS * (LOAD_MORE + 1));
line("DOM nodes at those rows", big.nodes, peer.nodes, "", "does not grow with the rows (2×)", within(big.nodes, peer.nodes, 2));
line("scroll frame median at those rows", big.scroll, peer.scroll, "ms", "<= 50 ms", atMost(big.scroll, 50), 1);
line(`guide requests by "Load more" no. ${LOAD_MORE}`, big.guideRequests, peer.guideRequests, "", "<= 2", atMost(big.guideRequests, 2), 0, peer.more.length ? false : "peer");
// Every timed action of a run, named; `from` 1 leaves out the first opening. That one is also the
// first time the web process's compositor draws this screen's layers: without a graphics
// processor it compiles their shaders on the CPU (llvmpipe) for a second or so, and no frame
// comes meanwhile although the page's thread is free. The figures without it tell the work
// that each opening and action does.
const actions = (r, from = 0) =>
  [...r.opens.map((o, i) => [`opening ${i + 1}`, o]), ["A–Z", r.az], ["star", r.star], ["search", r.search],
    ...r.more.map((m, i) => [`"Load more" ${i + 1}`, m])].slice(from);
/** The action with the largest `key` ({name, value}; value null when none was measured). */
const longest = (r, key, from = 0) =>
  actions(r, from).reduce((best, [name, x]) => (known(x?.[key]) && x[key] > (best.value ?? -1) ? { name, value: x[key] } : best), { name: null, value: null });
const taskGoal = heartbeat ? "<= 200 ms" : "— (no heartbeat in this run)";
for (const [name, from] of [["in any action", 0], ["leaving out the 1st opening", 1]]) {
  const [b, p] = [longest(big, "task", from), longest(peer, "task", from)];
  line(`longest page task ${name}`, b.value, p.value, "ms", taskGoal, heartbeat ? atMost(b.value, 200) : null, 0, !heartbeat);
}
for (const [name, from] of [["in any action", 0], ["leaving out the 1st opening", 1]]) {
  const [b, p] = [longest(big, "gap", from), longest(peer, "gap", from)];
  line(`longest frame gap ${name}`, b.value, p.value, "ms", "<= 200 ms (frame pacing)", atMost(b.value, 200));
}
for (const [key, what] of [["task", "page task"], ["gap", "frame gap"]]) {
  if (key === "task" && !heartbeat) continue;
  const [b, p] = [longest(big, key), longest(peer, key)];
  console.log(`  longest ${what} during: ${peer.channels} ch ${p.name ?? "n/a"}, ${big.channels} ch ${b.name ?? "n/a"}`);
}
line("web process peak RSS", big.peakWeb / 1024, peer.peakWeb / 1024, "MiB", x2, within(big.peakWeb, peer.peakWeb, 2));
line("native RSS after the 1st opening of Live", big.rss[0] / 1024, peer.rss[0] / 1024, "MiB", "—");
const grown = (r) => ratioOf(r.rss.at(-1), r.rss[0]);
line(`native RSS after opening Live ${OPENINGS} times`, big.rss.at(-1) / 1024, peer.rss.at(-1) / 1024, "MiB", `<= 1.25× the 1st (${ratio(big.rss.at(-1), big.rss[0])})`, atMost(grown(big), 1.25));
console.log(`  native RSS after ${OPENINGS} openings / after the 1st: ${peer.channels} ch ${fmt(grown(peer), 2)}, ${big.channels} ch ${fmt(grown(big), 2)} (goal <= 1.25)`);
if (big.shot) console.log(`  screenshot: ${big.shot}`);
if (lacking.length) {
  console.log(`live screen: the run did not finish: ${lacking.length} figure(s) or step(s) missing`);
  for (const text of lacking) console.log(`  - ${text}`);
  process.exit(1);
}
