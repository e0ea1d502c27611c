// How a screen's lists load: nothing is fetched without an account (empty, no error); a
// failure is kept as a failure with its text, so the screen never draws it as an empty list.

import { errorText } from "./bridge";

export type ListLoad<T> =
  | { status: "loading" }
  | { status: "ready"; data: T }
  | { status: "failed"; error: string };

/** Loads the lists for an account, `empty` without one; a failure keeps its text. */
export async function loadLists<T>(isAccount: () => Promise<boolean>, fetch: () => Promise<T>, empty: T): Promise<ListLoad<T>> {
  try {
    if (!(await isAccount())) return { status: "ready", data: empty };
    return { status: "ready", data: await fetch() };
  } catch (e) {
    return { status: "failed", error: errorText(e) };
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
