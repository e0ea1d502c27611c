// Quick commands under long work, and the time the program takes to end. In the real window
// against the loopback fakes: `auth_get_status` and `home_fetch` are timed inside the page,
// first with nothing running (the peer figure), then with more imports running than the
// command pool has threads (their playlist host trickles) plus debrid resolves that keep
// polling; then the program is ended by SIGTERM, SIGINT and its window's close while that work
// runs. Prints p50/p99 and their ratio to idle, and each exit time against the 2 s goal.
//
//   node bench/runtime.mjs [--small]   (under xvfb-run; BRIVANTA_BINARY names the program)
import { startFakeCloud } from "../tests/e2e/fake-cloud.mjs";
import { sleep, startApp } from "../tests/e2e/harness.mjs";
import {
  EMAIL,
  MANY_IMPORTS,
  PASSWORD,
  PROFILE,
  endProgram,
  longWorkSeed,
  percentile,
  playlistIds,
  startLongWork,
  timeCommand,
} from "../tests/e2e/runtime-world.mjs";

const small = process.argv.includes("--small");
const calls = small ? 20 : 200;
const polls = 4;
const GOAL_MS = 2000;

const cloud = await startFakeCloud(longWorkSeed());

async function signedIn(name) {
  const app = await startApp({ name, env: cloud.env });
  await app.waitForReady();
  await app.signInFromStart(EMAIL, PASSWORD, PROFILE);
  return app;
}

const commands = [
  ["auth_get_status", {}],
  ["home_fetch", {}],
];
const fmt = (x) => (x === null || x === undefined ? "none" : x.toFixed(1));

try {
  const app = await signedIn("bench-runtime");
  // A few calls first, so neither figure holds the first call's one-off costs.
  for (const [cmd, args] of commands) await timeCommand(app, cmd, args, 5);
  const idle = {};
  for (const [cmd, args] of commands) idle[cmd] = await timeCommand(app, cmd, args, calls);
  await startLongWork(app, playlistIds(), polls);
  await sleep(1000);
  const loaded = {};
  for (const [cmd, args] of commands) loaded[cmd] = await timeCommand(app, cmd, args, calls);

  console.log(`runtime: ${calls} calls each, idle vs ${MANY_IMPORTS} imports + ${polls} debrid polls running`);
  for (const [cmd] of commands) {
    const i = idle[cmd].times;
    const l = loaded[cmd].times;
    const [i50, i99, l50, l99] = [percentile(i, 50), percentile(i, 99), percentile(l, 50), percentile(l, 99)];
    console.log(
      `  ${cmd.padEnd(16)} idle p50 ${fmt(i50)} ms p99 ${fmt(i99)} ms | loaded p50 ${fmt(l50)} ms p99 ${fmt(l99)} ms` +
        ` | p99 ratio ${(l99 / Math.max(i99, 0.001)).toFixed(2)} (goal <= 2) | unanswered ${loaded[cmd].unanswered}`,
    );
  }
  const first = await endProgram(app, "SIGTERM");
  await app.close();
  const exits = [["SIGTERM", first]];
  for (const how of ["SIGINT", "close"]) {
    const next = await signedIn(`bench-runtime-${how}`);
    await startLongWork(next, playlistIds(), polls);
    await sleep(1000);
    exits.push([how, await endProgram(next, how)]);
    await next.close();
  }
  for (const [how, e] of exits)
    console.log(
      `  exit by ${how.padEnd(7)} during the imports: ${fmt(e.ms)} ms (goal ${GOAL_MS} ms, ratio ${e.ms === null ? "n/a" : (e.ms / GOAL_MS).toFixed(2)}), processes left ${e.left.length}`,
    );
} finally {
  await cloud.stop();
}
