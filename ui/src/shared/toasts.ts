// The page's one toast list: transient notes that remove themselves after a time-out, and
// progress toasts that follow a running job until it finishes or its deadline passes.
// Every change replaces the list and hands each listener a fresh copy.

export type ToastLevel = "info" | "success" | "error";

export interface TransientToast {
  id: string;
  kind: "transient";
  level: ToastLevel;
  title?: string;
  message: string;
  createdAt: number;
}

export interface ProgressToast {
  id: string;
  kind: "progress";
  title: string;
  message: string;
  createdAt: number;
  deadlineAt: number;
  percent: number;
  minimized: boolean;
  stage?: string;
}

export type Toast = TransientToast | ProgressToast;
export type ToastListener = (toasts: Toast[]) => void;

export const PROGRESS_TIMEOUT_MS = 600_000;
export const TRANSIENT_TIMEOUT_MS = 5_000;
export const EXPIRED_MESSAGE = "Timed out after 10 minutes — try Force Update again.";

let toasts: Toast[] = [];
const listeners = new Set<ToastListener>();
const timers = new Map<string, ReturnType<typeof setTimeout>>();

function randomPart(): string {
  let s = "";
  for (let i = 0; i < 6; i++) s += Math.floor(Math.random() * 36).toString(36);
  return s;
}

/** "t-" or "p-", the time in base 36, "-" and six random base-36 characters. */
export function toastId(prefix: "t" | "p", now = Date.now()): string {
  return `${prefix}-${now.toString(36)}-${randomPart()}`;
}

function publish(next: Toast[]): void {
  toasts = next;
  for (const l of [...listeners]) l([...toasts]);
}

export function subscribeToasts(listener: ToastListener): () => void {
  listeners.add(listener);
  listener([...toasts]);
  return () => {
    listeners.delete(listener);
  };
}

/** The current list (a copy). */
export function currentToasts(): Toast[] {
  return [...toasts];
}

/**
 * A transient toast joins the list: the list is cut to its last 4 entries, then rebuilt as
 * the progress toasts that remain followed by the last 3 transient ones.
 */
export function withTransient(list: Toast[], toast: TransientToast): Toast[] {
  const cut = [...list, toast].slice(-4);
  const progress = cut.filter((t) => t.kind === "progress");
  const transient = cut.filter((t) => t.kind === "transient").slice(-3);
  return [...progress, ...transient];
}

function clearTimer(id: string): void {
  const timer = timers.get(id);
  if (timer !== undefined) {
    clearTimeout(timer);
    timers.delete(id);
  }
}

export interface ShowToastOptions {
  level?: ToastLevel;
  title?: string;
  message: string;
  timeoutMs?: number;
}

export function showToast({ level = "info", title, message, timeoutMs = TRANSIENT_TIMEOUT_MS }: ShowToastOptions): string {
  const now = Date.now();
  const toast: TransientToast = { id: toastId("t", now), kind: "transient", level, message, createdAt: now };
  if (title !== undefined) toast.title = title;
  const next = withTransient(toasts, toast);
  // Toasts the cut dropped take their timers with them.
  for (const t of toasts) if (!next.some((n) => n.id === t.id)) clearTimer(t.id);
  publish(next);
  timers.set(
    toast.id,
    setTimeout(() => {
      timers.delete(toast.id);
      if (toasts.some((t) => t.id === toast.id)) publish(toasts.filter((t) => t.id !== toast.id));
    }, timeoutMs),
  );
  return toast.id;
}

export function toastSuccess(message: string, title?: string): string {
  return showToast({ level: "success", message, title });
}

export function toastError(message: string, title?: string): string {
  return showToast({ level: "error", message, title });
}

/** Removes a transient toast; progress toasts and unknown ids are left alone. */
export function dismissToast(id: string): void {
  const toast = toasts.find((t) => t.id === id);
  if (!toast || toast.kind !== "transient") return;
  clearTimer(id);
  publish(toasts.filter((t) => t.id !== id));
}

export interface StartProgressOptions {
  id?: string;
  title: string;
  message?: string;
  timeoutMs?: number;
}

/**
 * Adds a progress toast, or replaces the one with the same id (keeping its times, percent
 * and minimized flag); the toast moves to the end of the list.
 */
export function startProgressToast({ id, title, message = "Starting…", timeoutMs = PROGRESS_TIMEOUT_MS }: StartProgressOptions): string {
  const now = Date.now();
  const toastKey = id ?? toastId("p", now);
  const old = toasts.find((t): t is ProgressToast => t.id === toastKey && t.kind === "progress");
  const toast: ProgressToast = old
    ? { ...old, title, message }
    : { id: toastKey, kind: "progress", title, message, createdAt: now, deadlineAt: now + timeoutMs, percent: 0, minimized: false };
  publish([...toasts.filter((t) => t.id !== toastKey), toast]);
  return toastKey;
}

export interface ProgressPatch {
  title?: string;
  message?: string;
  stage?: string;
  percent?: number;
}

export function updateProgressToast(id: string, patch: ProgressPatch): void {
  if (!toasts.some((t) => t.id === id && t.kind === "progress")) return;
  const clean: ProgressPatch = {};
  if (patch.title !== undefined) clean.title = patch.title;
  if (patch.message !== undefined) clean.message = patch.message;
  if (patch.stage !== undefined) clean.stage = patch.stage;
  if (patch.percent !== undefined) clean.percent = patch.percent;
  publish(toasts.map((t) => (t.id === id && t.kind === "progress" ? { ...t, ...clean } : t)));
}

/** Sets a progress toast's deadline `timeoutMs` from now: its job has just reported. */
export function renewProgressDeadline(id: string, timeoutMs = PROGRESS_TIMEOUT_MS): void {
  if (!toasts.some((t) => t.id === id && t.kind === "progress")) return;
  const deadlineAt = Date.now() + timeoutMs;
  publish(toasts.map((t) => (t.id === id && t.kind === "progress" ? { ...t, deadlineAt } : t)));
}

export function minimizeProgressToast(id: string): void {
  if (!toasts.some((t) => t.id === id && t.kind === "progress")) return;
  publish(toasts.map((t) => (t.id === id && t.kind === "progress" ? { ...t, minimized: true } : t)));
}

export interface ProgressResult {
  ok: boolean;
  title?: string;
  message: string;
  timeoutMs?: number;
}

/** Removes the toast with that id (of either kind) and shows the result, if one is given. */
export function finishProgressToast(id: string, result?: ProgressResult): void {
  if (toasts.some((t) => t.id === id)) {
    clearTimer(id);
    publish(toasts.filter((t) => t.id !== id));
  }
  if (result) {
    showToast({
      level: result.ok ? "success" : "error",
      title: result.title,
      message: result.message,
      timeoutMs: result.timeoutMs,
    });
  }
}

/** Finishes a progress toast as timed out, titled as the toast was (or "Update"). */
function expire(id: string, toast: ProgressToast | undefined): void {
  finishProgressToast(id, {
    ok: false,
    title: toast?.title || "Update",
    message: EXPIRED_MESSAGE,
    timeoutMs: 3000,
  });
}

export function expireProgressToast(id: string): void {
  expire(id, toasts.find((t): t is ProgressToast => t.id === id && t.kind === "progress"));
}

/**
 * Expires every progress toast whose deadline has passed; the toast host runs it every 5 s.
 * The overdue toasts are taken, with their titles, before the first one is finished: its error
 * toast can cut a later one out of the list, which still expires under its own title.
 */
export function expireOverdueProgressToasts(now = Date.now()): void {
  const overdue = toasts.filter((t): t is ProgressToast => t.kind === "progress" && now > t.deadlineAt);
  for (const toast of overdue) expire(toast.id, toast);
}

/** Empties the list and its timers (page tests start from a clean list). */
export function resetToasts(): void {
  for (const id of timers.keys()) clearTimer(id);
  publish([]);
}
