// The tracker sign-in as the connections screen runs it: how often it polls, what each poll
// answer does to the screen, and the confirmation before a second tracker is turned on.

import type { ConnectPoll, DeviceLogin, MetadataConnection } from "./trackers";

export const TRACKER_PROVIDERS = [
  { id: "trakt", label: "Trakt" },
  { id: "simkl", label: "Simkl" },
] as const;

export type TrackerProviderId = (typeof TRACKER_PROVIDERS)[number]["id"];

/** A failure as the screen shows it. */
export function trackerErrorText(failure: unknown): string {
  if (typeof failure === "string" && failure.trim()) return failure;
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === "object" && failure !== null && typeof (failure as { message?: unknown }).message === "string") {
    const message = (failure as { message: string }).message;
    if (message) return message;
  }
  return "Request failed";
}

export function belongsTo(row: MetadataConnection, providerId: string): boolean {
  return row.name.trim().toLowerCase() === providerId;
}

/** The time between polls: the sign-in's interval (5 s without one), never under 2 s. */
export function pollPeriodMs(login: Pick<DeviceLogin, "intervalSecs">): number {
  const secs = login.intervalSecs > 0 ? login.intervalSecs : 5;
  return Math.max(secs, 2) * 1000;
}

export interface PollOutcome {
  /** The sign-in is over. */
  ends: boolean;
  /** Rows to show, when the answer carries them. */
  rows: MetadataConnection[] | null;
  /** Read the list again (its failure ignored). */
  relist: boolean;
  error: string | null;
  success: string | null;
}

const STILL_PENDING: PollOutcome = { ends: false, rows: null, relist: false, error: null, success: null };

/** What one poll answer does. "pending" changes nothing. */
export function pollOutcome(answer: ConnectPoll): PollOutcome {
  const items = answer.items && answer.items.length ? answer.items : null;
  switch (answer.status) {
    case "connected": {
      const message = answer.message || "Tracker connected. One connection is enabled.";
      const failed = message.includes("did not finish");
      return { ends: true, rows: answer.items ?? [], relist: false, error: failed ? message : null, success: failed ? null : message };
    }
    case "expired":
    case "error":
      return { ends: true, rows: items, relist: !items, error: answer.message || "Connection was not completed.", success: null };
    case "idle":
      return { ends: true, rows: items, relist: !items, error: null, success: null };
    default:
      return STILL_PENDING;
  }
}

/** What a failed poll does. */
export function pollFailure(failure: unknown): PollOutcome {
  return { ends: true, rows: null, relist: true, error: trackerErrorText(failure), success: null };
}

/** The question before turning one tracker on while another is on, or null when none is. */
export function switchQuestion(rows: readonly MetadataConnection[], providerId: string, label: string): string | null {
  const other = rows.find((r) => r.isActive && !belongsTo(r, providerId));
  if (!other) return null;
  return `Turn on ${label} and turn off ${other.name}? The ${other.name} connection stays saved.`;
}

export interface PollTimer {
  every: (ms: number, tick: () => void) => () => void;
}

export const realTimer: PollTimer = {
  every: (ms, tick) => {
    const handle = setInterval(tick, ms);
    return () => clearInterval(handle);
  },
};

/**
 * Polls a pending sign-in until an answer ends it or `stop` is called. A tick while a poll is
 * still out is skipped; nothing is reported after the stop, whose promise resolves once no poll
 * is out any more.
 */
export function pollSignIn(
  login: DeviceLogin,
  poll: () => Promise<ConnectPoll>,
  report: (outcome: PollOutcome) => void,
  timer: PollTimer = realTimer,
): () => Promise<void> {
  let inFlight: Promise<unknown> | null = null;
  let stopped = false;
  // Stops the polling; resolves once a poll still in flight has answered (its answer is not
  // reported), so what it may have saved can be read afterwards.
  const stop = () => {
    stopped = true;
    cancel();
    return (inFlight ?? Promise.resolve()).then(
      () => undefined,
      () => undefined,
    );
  };
  const tick = async () => {
    if (inFlight || stopped) return;
    let outcome: PollOutcome;
    const asked = (async () => poll())();
    inFlight = asked;
    try {
      outcome = pollOutcome(await asked);
    } catch (e) {
      outcome = pollFailure(e);
    } finally {
      inFlight = null;
    }
    if (stopped) return;
    if (outcome.ends) void stop();
    report(outcome);
  };
  const cancel = timer.every(pollPeriodMs(login), () => void tick());
  return stop;
}
