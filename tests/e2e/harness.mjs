// Drives the real Brivanta window through WebKitWebDriver.
//
// Every app started here gets its own WebKitWebDriver process and its own sandbox of
// HOME / XDG_* folders, passed to the driver's environment, which the program inherits:
// its data, cache, configuration, key file and single-instance socket are all private to
// the test. Run the tests under
//   xvfb-run -a -s "-screen 0 1280x800x24" node --test tests/e2e/
// with BRIVANTA_BINARY naming the built program (default: build/brivanta).

import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import { accessSync, appendFileSync, constants as fsConstants } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile, chmod } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Session, WebDriver, until } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const ARTIFACTS_DIR = join(REPO_ROOT, "artifacts", "e2e");

const DRIVER_READY_MS = 15_000;
const SESSION_MS = 30_000;
const QUIT_MS = 10_000;
const SECOND_START_MS = 20_000;
export const READY_MS = 20_000;

/** The program under test: BRIVANTA_BINARY, else build/brivanta in the repo. */
export function binaryPath() {
  const path = process.env.BRIVANTA_BINARY || join(REPO_ROOT, "build", "brivanta");
  try {
    accessSync(path, fsConstants.X_OK);
  } catch {
    throw new Error(`the Brivanta program is not at ${path} (set BRIVANTA_BINARY or build it first)`);
  }
  return resolve(path);
}

/** A fresh set of private folders and the environment that points the program at them. */
export async function makeSandbox(name = "app") {
  const root = await mkdtemp(join(tmpdir(), `brivanta-e2e-${safeName(name).slice(0, 40)}-`));
  const dirs = {
    home: join(root, "home"),
    config: join(root, "config"),
    data: join(root, "data"),
    cache: join(root, "cache"),
    state: join(root, "state"),
    runtime: join(root, "runtime"),
  };
  for (const d of Object.values(dirs)) await mkdir(d, { recursive: true });
  await chmod(dirs.runtime, 0o700);
  const env = {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_STATE_HOME: dirs.state,
    XDG_RUNTIME_DIR: dirs.runtime,
    // No session bus: the program keeps its master key in the sandbox instead of any
    // real keyring, and GTK does not look for the accessibility bus.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dirs.runtime, "no-bus")}`,
    NO_AT_BRIDGE: "1",
  };
  return { root, dirs, env };
}

export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

/**
 * Starts WebKitWebDriver on a free loopback port, in its own process group and with a
 * parent-death signal, so it and the program it launches never outlive the test runner.
 */
/**
 * Appends a chunk of the program's standard error to the file BRIVANTA_PROGRAM_STDERR names,
 * when it is set: the sanitizer run reads the program's reports from it.
 */
function copyProgramStderr(chunk) {
  const file = process.env.BRIVANTA_PROGRAM_STDERR;
  if (file) appendFileSync(file, chunk);
}

export async function startDriver(env) {
  const port = await freePort();
  const child = spawn("setpriv", ["--pdeathsig", "TERM", "WebKitWebDriver", `--port=${port}`], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  const log = [];
  const keep = (chunk) => {
    log.push(chunk.toString());
    if (log.length > 200) log.shift();
  };
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  child.stderr.on("data", copyProgramStderr);
  const exited = once(child, "exit").then(([code, signal]) => ({ code, signal }));
  let gone = null;
  exited.then((e) => (gone = e));

  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + DRIVER_READY_MS;
  for (;;) {
    if (gone) throw new Error(`WebKitWebDriver ended early (${JSON.stringify(gone)}): ${log.join("")}`);
    try {
      const res = await fetch(`${url}/status`, { signal: AbortSignal.timeout(1000) });
      if (res.ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      killGroup(child, "SIGKILL");
      throw new Error(`WebKitWebDriver did not answer on ${url}: ${log.join("")}`);
    }
    await sleep(50);
  }

  return {
    url,
    port,
    child,
    log: () => log.join(""),
    async stop() {
      if (gone) return;
      killGroup(child, "SIGTERM");
      const late = await Promise.race([exited, idle(5000).then(() => null)]);
      if (!late) {
        killGroup(child, "SIGKILL");
        await exited;
      }
    },
  };
}

/**
 * Starts the program through its own driver and opens a WebDriver session on its window.
 *
 * options: name (sandbox and screenshot prefix), binary, args (default ["--automation"]),
 * browserName (default "brivanta"), env (extra variables), sessionTimeoutMs, sandbox (the kept
 * sandbox of an app closed with keepSandbox, for a restart).
 */
export async function startApp(options = {}) {
  const name = options.name ?? "app";
  const binary = options.binary ?? binaryPath();
  // A restart passes the sandbox of the app it follows.
  const ownSandbox = !options.sandbox;
  const sandbox = options.sandbox ?? (await makeSandbox(name));
  // Lets a test lay out files in the private folders before the program starts.
  if (options.prepare) await options.prepare(sandbox);
  const env = { ...sandbox.env, ...(options.env ?? {}) };
  let server;
  try {
    server = await startDriver(env);
    const capabilities = {
      browserName: options.browserName ?? "brivanta",
      "webkitgtk:browserOptions": {
        binary,
        args: options.args ?? ["--automation"],
      },
    };
    // Session creation hangs for ever when the program does not take part in automation,
    // so it is our own request with a time-out; the driver is then attached to the session.
    const timeoutMs = options.sessionTimeoutMs ?? SESSION_MS;
    let session;
    try {
      session = await newSession(server.url, capabilities, timeoutMs);
    } catch (e) {
      const why =
        e.name === "TimeoutError"
          ? `no WebDriver session within ${timeoutMs} ms (does ${binary} honour --automation?)`
          : e.message;
      throw new Error(`${why}\n--- driver log ---\n${server.log()}`, { cause: e });
    }
    const driver = new WebDriver(session, new Executor(new HttpClient(server.url)));
    return new App({ name, binary, driver, server, sandbox, env });
  } catch (e) {
    if (server) await server.stop();
    if (ownSandbox) await rm(sandbox.root, { recursive: true, force: true });
    throw e;
  }
}

/** POST /session with a time-out; a refusal throws the driver's message. */
async function newSession(url, capabilities, timeoutMs) {
  const res = await fetch(`${url}/session`, {
    method: "POST",
    headers: { "content-type": "application/json; charset=utf-8" },
    body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const body = await res.json().catch(() => ({}));
  const value = body?.value ?? {};
  if (!res.ok || !value.sessionId) {
    throw new Error(`session refused (${res.status}): ${value.error ?? ""} ${value.message ?? JSON.stringify(body)}`);
  }
  return new Session(value.sessionId, value.capabilities ?? {});
}

export class App {
  constructor({ name, binary, driver, server, sandbox, env }) {
    this.name = name;
    this.binary = binary;
    /** The selenium-webdriver WebDriver of this app's window. */
    this.driver = driver;
    this.server = server;
    this.sandbox = sandbox;
    this.env = env;
  }

  /** Waits until the page has answered its first ping and listens to its events. */
  async waitForReady(timeoutMs = READY_MS) {
    await this.driver.wait(until.elementLocated(By.css('body[data-ready="1"]')), timeoutMs, "page not ready");
  }

  /** Runs `cmd` through the page's bridge: {ok: true, value} or {ok: false, error}. */
  async invoke(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `const [cmd, args, done] = arguments;
       Promise.resolve()
         .then(() => window.__BRIVANTA__.invoke(cmd, args))
         .then(
           (value) => done({ ok: true, value: value === undefined ? null : value }),
           (e) => done({ ok: false, error: typeof e === "string" ? e : String((e && e.message) || e) }),
         );`,
      cmd,
      args,
    );
  }

  /** Runs `cmd` through the bridge and answers its value; a refusal fails the test with its text. */
  async invokeOk(cmd, args = {}) {
    const r = await this.invoke(cmd, args);
    assert.ok(r.ok, `${cmd}: ${r.error}`);
    return r.value;
  }

  /** Resolves after the page has drawn two more frames, so a screenshot shows the latest state. */
  async settle() {
    await this.driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1];" +
        "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
  }

  /** Saves a screenshot of the page as artifacts/e2e/<name>.png and returns its path and bytes. */
  async screenshot(name) {
    await this.settle();
    const png = Buffer.from(await this.driver.takeScreenshot(), "base64");
    await mkdir(ARTIFACTS_DIR, { recursive: true });
    const path = join(ARTIFACTS_DIR, `${safeName(name)}.png`);
    await writeFile(path, png);
    return { path, png };
  }

  /** Resizes the window to `width` × `height` page pixels (Xvfb draws no frame) and waits for the page to follow. */
  async resize(width, height) {
    await this.driver.manage().window().setRect({ x: 0, y: 0, width, height });
    let seen = [];
    try {
      await this.driver.wait(async () => {
        seen = await this.driver.executeScript("return [innerWidth, innerHeight]");
        return seen[0] === width && seen[1] === height;
      }, 5000);
    } catch (e) {
      throw new Error(`the page stayed ${seen.join("x")} instead of ${width}x${height}`, { cause: e });
    }
    await this.settle();
  }

  /**
   * What a person could not reach without scrolling the page: a page that scrolls, and each
   * visible control (or element matching `css`) that lies partly outside the window. Elements
   * inside a part of the page that scrolls on its own (a list, the guide) do not count. With
   * `vertical` false only what lies beside the window counts (a page that is read by scrolling).
   * Answers a list of texts, empty when everything fits.
   */
  async layoutProblems(css = "button, a[href], input, select, [data-testid=video-area]", { vertical = true } = {}) {
    return this.driver.executeScript(
      `const css = arguments[0];
       const vertical = arguments[1];
       const out = [];
       const doc = document.scrollingElement || document.documentElement;
       if (vertical && doc.scrollHeight > innerHeight + 1) out.push("the page scrolls down by " + (doc.scrollHeight - innerHeight) + " px");
       if (doc.scrollWidth > innerWidth + 1) out.push("the page scrolls sideways by " + (doc.scrollWidth - innerWidth) + " px");
       const scrollsOnItsOwn = (el) => {
         for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
           const s = getComputedStyle(p);
           const y = /(auto|scroll)/.test(s.overflowY) && p.scrollHeight > p.clientHeight + 1;
           const x = /(auto|scroll)/.test(s.overflowX) && p.scrollWidth > p.clientWidth + 1;
           if (x || y) return true;
         }
         return false;
       };
       for (const el of document.querySelectorAll(css)) {
         if (el.closest("[inert]") || el.getClientRects().length === 0) continue;
         const s = getComputedStyle(el);
         if (s.visibility === "hidden" || s.display === "none") continue;
         if (scrollsOnItsOwn(el)) continue;
         const r = el.getBoundingClientRect();
         if (r.width === 0 && r.height === 0) continue;
         const outside = r.left < -1 || r.right > innerWidth + 1 || (vertical && (r.top < -1 || r.bottom > innerHeight + 1));
         if (outside) {
           const name = (el.getAttribute("aria-label") || el.textContent || el.getAttribute("data-testid") || el.tagName).trim().slice(0, 40);
           out.push(el.tagName.toLowerCase() + " " + JSON.stringify(name) + " at " + [r.left, r.top, r.right, r.bottom].map(Math.round).join(","));
         }
       }
       return out;`,
      css,
      vertical,
    );
  }

  /** Fails the test when something needs a scroll at the current window size (see layoutProblems). */
  async assertFits(what, css) {
    const problems = await this.layoutProblems(css);
    const [w, h] = await this.driver.executeScript("return [innerWidth, innerHeight]");
    assert.deepEqual(problems, [], `${what} at ${w}x${h}: ${problems.join("; ")}`);
  }

  async textOf(css) {
    return (await this.driver.findElement(By.css(css))).getText();
  }

  async attributeOf(css, attribute) {
    return (await this.driver.findElement(By.css(css))).getAttribute(attribute);
  }

  /** Waits until the element's text equals `expected` (or the predicate holds); returns the text. */
  async waitForText(css, expected, timeoutMs = 10_000) {
    const matches = typeof expected === "function" ? expected : (t) => t === expected;
    let last = null;
    try {
      await this.driver.wait(
        async () => {
          const el = await this.driver.findElements(By.css(css));
          last = el.length ? await el[0].getText() : null;
          return last !== null && matches(last);
        },
        timeoutMs,
      );
    } catch (e) {
      throw new Error(`${css}: text ${JSON.stringify(last)} never matched ${String(expected)}`, { cause: e });
    }
    return last;
  }

  /** Waits until the page's address matches `pattern` (a RegExp, or the text after "#"). */
  async waitForUrl(pattern, timeoutMs = 10_000) {
    const matches = (url) => (pattern instanceof RegExp ? pattern.test(url) : url.endsWith(`#${pattern}`));
    let last = "";
    try {
      await this.driver.wait(async () => matches((last = await this.driver.getCurrentUrl())), timeoutMs);
    } catch (e) {
      throw new Error(`address ${last} never matched ${pattern}`, { cause: e });
    }
    return last;
  }

  /** Waits for an element matching `css` and returns it. */
  async waitFor(css, timeoutMs = 10_000) {
    return this.driver.wait(until.elementLocated(By.css(css)), timeoutMs, `no element ${css}`);
  }

  /** Waits for a control (button, link, switch) whose text or accessible name is `name`. */
  async control(name, timeoutMs = 10_000) {
    const q = JSON.stringify(name);
    const script = `
      const name = ${q};
      const all = document.querySelectorAll("button, a, [role=switch], [role=menuitem]");
      for (const el of all) {
        if (el.closest("[inert]")) continue;
        const text = (el.getAttribute("aria-label") || el.textContent || "").trim();
        if (text === name) return el;
      }
      return null;`;
    let el = null;
    try {
      await this.driver.wait(async () => (el = await this.driver.executeScript(script)) !== null, timeoutMs);
    } catch (e) {
      throw new Error(`no control named ${q}`, { cause: e });
    }
    return el;
  }

  /** Waits until the named control is enabled, then clicks it. */
  async click(name, timeoutMs = 10_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const el = await this.control(name, Math.max(1, deadline - Date.now()));
      if (await el.isEnabled()) {
        await el.click();
        return;
      }
      if (Date.now() > deadline) throw new Error(`control ${JSON.stringify(name)} stays disabled`);
      await sleep(50);
    }
  }

  /** Clears the field labelled `label` (or matching a CSS selector) and types `text`. */
  async fill(label, text) {
    const el = await this.field(label);
    await el.clear();
    if (text) await el.sendKeys(text);
    return el;
  }

  /** The input labelled `label` (its <label> text) in the front-most part of the page. */
  async field(label, timeoutMs = 10_000) {
    const q = JSON.stringify(label);
    const script = `
      const name = ${q};
      for (const l of document.querySelectorAll("label")) {
        if (l.closest("[inert]")) continue;
        if (l.textContent.trim() === name && l.htmlFor) return document.getElementById(l.htmlFor);
      }
      return null;`;
    let el = null;
    try {
      await this.driver.wait(async () => (el = await this.driver.executeScript(script)) !== null, timeoutMs);
    } catch (e) {
      throw new Error(`no field labelled ${q}`, { cause: e });
    }
    return el;
  }

  /** The visible text of the whole page outside inert parts (dialogs included). */
  /**
   * From the profile choice of a signed-out start: signs in through the sign-in screen and
   * picks the account profile `profile`, ending on Home with that profile shown.
   */
  async signInFromStart(email, password, profile) {
    await this.waitForUrl("/whos-watching");
    await this.click("Sign in");
    await this.waitForUrl("/login");
    await this.fill("Email", email);
    await this.fill("Password", password);
    await this.click("Sign in");
    await this.waitForUrl("/profiles");
    await this.click(profile);
    await this.waitForUrl(/#\/$/);
    await this.waitForText(".profile-chip__name", profile);
  }

  async pageText() {
    return this.driver.executeScript(`
      return [...document.body.children]
        .filter((el) => !el.hasAttribute("inert") && el.tagName !== "SCRIPT")
        .map((el) => el.innerText)
        .join(String.fromCharCode(10));`);
  }

  /** Waits until the page shows `text` (a string it contains, or a RegExp). */
  async waitForPageText(text, timeoutMs = 10_000) {
    const matches = (t) => (text instanceof RegExp ? text.test(t) : t.includes(text));
    let last = "";
    try {
      await this.driver.wait(async () => matches((last = await this.pageText())), timeoutMs);
    } catch (e) {
      throw new Error(`page never showed ${text}; it shows:\n${last}`, { cause: e });
    }
    return last;
  }

  /**
   * Everything a windowed list holds, read by scrolling it from top to bottom: the list
   * (`listCss`) draws only the items near its view and gives its length in `data-count`; each
   * item (`itemCss`) gives its place in `data-index`. `read` is the source of a function of
   * one item element answering its value. Answers { count, values } with the values in list
   * order (a place never drawn is missing), and leaves the list scrolled as it was.
   */
  async readWindowedList(listCss, itemCss, read) {
    return this.driver.executeAsyncScript(
      `const [listCss, itemCss, done] = arguments;
       const read = ${read};
       const list = document.querySelector(listCss);
       if (!list) return done(null);
       let scroller = list.parentElement;
       while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
       scroller = scroller || document.scrollingElement;
       const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       (async () => {
         const kept = scroller.scrollTop;
         const seen = new Map();
         scroller.scrollTop = 0;
         for (let step = 0; step < 10000; step++) {
           await frames();
           for (const item of list.querySelectorAll(itemCss)) seen.set(Number(item.dataset.index), read(item));
           if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) break;
           scroller.scrollTop += Math.max(20, Math.floor(scroller.clientHeight / 2));
         }
         scroller.scrollTop = kept;
         await frames();
         const count = Number(list.dataset.count);
         done({ count, values: [...seen.entries()].sort((a, b) => a[0] - b[0]).map(([, v]) => v) });
       })();`,
      listCss,
      itemCss,
    );
  }

  /**
   * Starts the program a second time with `args` and this app's environment (so it finds
   * the running instance's socket) and returns how it ended.
   */
  async secondStart(args, timeoutMs = SECOND_START_MS) {
    return runProgram(this.binary, args, this.env, timeoutMs);
  }

  /** Ends the session (the program quits with it), then the driver; removes the sandbox unless kept. */
  async close({ keepSandbox = false } = {}) {
    try {
      await Promise.race([this.driver.quit(), idle(QUIT_MS)]);
    } catch {
      // the window may already be gone
    }
    await this.server.stop();
    if (!keepSandbox && !process.env.BRIVANTA_E2E_KEEP) await rm(this.sandbox.root, { recursive: true, force: true });
  }
}

/** Runs `binary args` to its end (killed after `timeoutMs`): {code, signal, timedOut, stdout, stderr}. */
export async function runProgram(binary, args, env, timeoutMs = SECOND_START_MS) {
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (c) => (stdout += c));
  child.stderr.on("data", (c) => (stderr += c));
  child.stderr.on("data", copyProgramStderr);
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    killGroup(child, "SIGKILL");
  }, timeoutMs);
  const [code, signal] = await once(child, "close");
  clearTimeout(timer);
  return { code, signal, timedOut, stdout, stderr };
}

/** The X11 windows on this display whose name is exactly `title`, with their sizes (xwininfo). */
export async function x11WindowsNamed(title) {
  const walk = () =>
    new Promise((res, rej) => execFile("xwininfo", ["-root", "-tree"], (err, so) => (err ? rej(err) : res(so))));
  // xwininfo fails with "Bad Window" when a window it listed is destroyed before it reads it
  // (the web process makes and drops short-lived windows while it starts): walk again.
  let out;
  for (let tries = 1; ; tries++) {
    try {
      out = await walk();
      break;
    } catch (err) {
      if (tries >= 10) throw err;
      await sleep(100);
    }
  }
  // A line reads: 0x200012 "Title": ("res-name" "Res-Class")  1280x800+0+0  +0+0
  const line = /^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-]/;
  const found = [];
  for (const text of out.split("\n")) {
    const m = text.match(line);
    if (m && m[2] === title) found.push({ id: m[1], width: Number(m[3]), height: Number(m[4]) });
  }
  return found;
}

/** Width and height from a PNG's header. */
export function pngSize(png) {
  if (png.length < 24 || png.toString("latin1", 1, 4) !== "PNG") throw new Error("not a PNG");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

function safeName(name) {
  return String(name).replace(/[^A-Za-z0-9._-]+/g, "_");
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

/** Polls `check` until it answers something truthy, which is answered; fails after `timeoutMs`. */
export async function waitUntil(what, check, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await sleep(150);
  }
  throw new Error(`${what} never happened (last: ${JSON.stringify(last)})`);
}

/** A wait that does not keep the process alive: for the losing side of a race. */
function idle(ms) {
  return new Promise((r) => setTimeout(r, ms).unref());
}

export { By, until };
