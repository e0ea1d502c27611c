// How a screen's lists load: nothing is fetched without an account (empty, no error); a
// failure is kept as a failure with its text, so the screen never draws it as an empty list.
// Loads run one after another as runs: the newest run's list is the one shown.

import { errorText } from "./bridge";
import { Subject } from "./subject";

export type ListLoad<T> =
  | { status: "loading" }
  | { status: "ready"; data: T }
  | { status: "failed"; error: string };

/** Loads the lists for an account, `empty` without one; a failure keeps its text. */
export async function loadLists<T>(
  isAccount: () => Promise<boolean>,
  fetch: () => Promise<T>,
  empty: T,
  textOf: (failure: unknown) => string = errorText,
): Promise<ListLoad<T>> {
  try {
    if (!(await isAccount())) return { status: "ready", data: empty };
    return { status: "ready", data: await fetch() };
  } catch (e) {
    return { status: "failed", error: textOf(e) };
  }
}

/** Whether the screen may say "nothing yet" and offer to add: only for a list that did load empty. */
export function loadedEmpty<T>(load: ListLoad<T[]>): boolean {
  return load.status === "ready" && load.data.length === 0;
}

/** The rows to draw: none while loading or after a failure. */
export function rowsOf<T>(load: ListLoad<T[]>): T[] {
  return load.status === "ready" ? load.data : [];
}

/** Writes the shown load, from the one shown before (a React state setter fits). */
export type ShowLoad<T> = (next: (shown: ListLoad<T>) => ListLoad<T>) => void;

/**
 * A screen's lists over time. Each `reload` starts a newer run and each list a change answers
 * (`update`) is newer still: the answer of an older run that lands afterwards is dropped, so a
 * Refresh pressed before a change's own reload never brings back the list from before the
 * change. `start` loads when the screen opens; `end` drops whatever still runs once the screen
 * has gone, and a reload asked for after it loads nothing.
 */
export class ListRuns<T> {
  private readonly runs = new Subject();
  private open = false;

  constructor(
    private readonly show: ShowLoad<T>,
    private readonly fetchLists: () => Promise<ListLoad<T>>,
    private readonly empty: T,
  ) {}

  start(): Promise<void> {
    this.open = true;
    return this.reload();
  }

  async reload(): Promise<void> {
    if (!this.open) return;
    const run = this.runs.renew();
    this.show(() => ({ status: "loading" }));
    const next = await run.guard(this.fetchLists());
    this.show(() => next);
  }

  /**
   * Loads the lists again while the ones shown stay drawn (no loading state between): a ready
   * answer replaces them; a failure leaves shown lists as they are and replaces only a load
   * that was still under way. For a change whose failure may still have altered the lists.
   */
  async refresh(): Promise<void> {
    if (!this.open) return;
    const run = this.runs.renew();
    const next = await run.guard(this.fetchLists());
    this.show((shown) => (next.status === "ready" || shown.status !== "ready" ? next : shown));
  }

  /** Shows the lists as a change left them: `edit` of the lists shown (empty when none are). */
  update(edit: (shown: T) => T): void {
    this.runs.renew();
    this.show((shown) => ({ status: "ready", data: edit(shown.status === "ready" ? shown.data : this.empty) }));
  }

  end(): void {
    this.open = false;
    this.runs.end();
  }
}
