// The processes a benchmark started and their memory, read from /proc: the tree below a
// process (the WebDriver server), and one smaps_rollup field of a process.
import { readdirSync, readFileSync } from "node:fs";

/** The parent of every process on the machine, read once from /proc. */
export function parents() {
  const out = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      // The command name sits in parentheses and may hold blanks: fields follow its last ")".
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      out.set(Number(name), ppid);
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

/** Kilobytes of one smaps_rollup field ("Rss", "Pss") of a process, 0 once it is gone. */
export function rollup(pid, field) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

/** The command name of a process, "" once it is gone. */
export function commandOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

/** Every process below `root`, `root` itself left out. */
export function processesBelow(root) {
  const tree = parents();
  const below = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of tree) {
      if (!below.has(pid) && below.has(ppid)) {
        below.add(pid);
        grew = true;
      }
    }
  }
  below.delete(root);
  return [...below];
}
