import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  currentToasts,
  dismissToast,
  EXPIRED_MESSAGE,
  expireOverdueProgressToasts,
  finishProgressToast,
  minimizeProgressToast,
  resetToasts,
  showToast,
  startProgressToast,
  subscribeToasts,
  toastError,
  toastId,
  toastSuccess,
  updateProgressToast,
  type Toast,
} from "./toasts";

const T0 = Date.UTC(2025, 0, 2, 3, 4, 5);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  resetToasts();
});

afterEach(() => {
  resetToasts();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const summary = (list: Toast[]) => list.map((t) => (t.kind === "progress" ? `P:${t.title}` : `T:${t.message}`));

describe("toast ids", () => {
  it("are the prefix, the time in base 36 and six random base-36 characters", () => {
    expect(toastId("t", T0)).toMatch(new RegExp(`^t-${T0.toString(36)}-[0-9a-z]{6}$`));
    expect(toastId("p", T0)).toMatch(/^p-[0-9a-z]+-[0-9a-z]{6}$/);
    const ids = new Set(Array.from({ length: 50 }, () => showToast({ message: "x" })));
    expect(ids.size).toBe(50);
    vi.spyOn(Math, "random").mockReturnValue(0.999999);
    expect(toastId("t", 35)).toBe("t-z-zzzzzz");
  });
});

describe("transient toasts", () => {
  it("keep the last three, remove themselves after their time-out, and dismiss", () => {
    for (const m of ["1", "2", "3", "4", "5"]) showToast({ message: m });
    expect(summary(currentToasts())).toEqual(["T:3", "T:4", "T:5"]);

    const id = toastSuccess("saved", "Profiles");
    expect(currentToasts().at(-1)).toMatchObject({ id, level: "success", title: "Profiles", message: "saved", createdAt: T0 });
    expect(toastError("bad").length).toBeGreaterThan(0);
    expect(currentToasts().at(-1)).toMatchObject({ level: "error", message: "bad" });
    expect("title" in currentToasts().at(-1)!).toBe(false);

    dismissToast(id);
    expect(summary(currentToasts())).toEqual(["T:5", "T:bad"]);
    dismissToast("nope");
    vi.advanceTimersByTime(4999);
    expect(currentToasts()).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(currentToasts()).toEqual([]);

    showToast({ message: "long", timeoutMs: 20_000 });
    vi.advanceTimersByTime(19_999);
    expect(summary(currentToasts())).toEqual(["T:long"]);
  });

  it("can push the older of two progress toasts out until its job reports again", () => {
    startProgressToast({ id: "a", title: "A" });
    startProgressToast({ id: "b", title: "B" });
    showToast({ message: "1" });
    showToast({ message: "2" });
    expect(summary(currentToasts())).toEqual(["P:A", "P:B", "T:1", "T:2"]);
    showToast({ message: "3" });
    expect(summary(currentToasts())).toEqual(["P:B", "T:1", "T:2", "T:3"]);
    vi.advanceTimersByTime(1000);
    startProgressToast({ id: "a", title: "A again" });
    const a = currentToasts().find((t) => t.id === "a");
    expect(a).toMatchObject({ kind: "progress", createdAt: T0 + 1000, deadlineAt: T0 + 1000 + 600_000, percent: 0 });
  });

  it("tell every listener about each change with its own copy", () => {
    const seen: string[][] = [];
    const stop = subscribeToasts((list) => {
      seen.push(summary(list));
      list.length = 0; // a listener cannot change the store
    });
    showToast({ message: "1" });
    stop();
    showToast({ message: "2" });
    expect(seen).toEqual([[], ["T:1"]]);
    expect(summary(currentToasts())).toEqual(["T:1", "T:2"]);
  });
});

describe("progress toasts", () => {
  it("restart keeping times, percent and minimized; move to the end; ignore dismiss", () => {
    startProgressToast({ id: "job", title: "Updating", timeoutMs: 1000 });
    expect(currentToasts()[0]).toMatchObject({ message: "Starting…", percent: 0, minimized: false, deadlineAt: T0 + 1000 });
    updateProgressToast("job", { percent: 40, stage: "EPG", message: "EPG — 3 of 10" });
    minimizeProgressToast("job");
    startProgressToast({ id: "other", title: "Other" });
    vi.advanceTimersByTime(500);
    startProgressToast({ id: "job", title: "Updating 2", message: "again", timeoutMs: 99_999 });
    expect(currentToasts().map((t) => t.id)).toEqual(["other", "job"]);
    expect(currentToasts()[1]).toMatchObject({
      title: "Updating 2",
      message: "again",
      percent: 40,
      stage: "EPG",
      minimized: true,
      createdAt: T0,
      deadlineAt: T0 + 1000,
    });

    dismissToast("job");
    updateProgressToast("missing", { percent: 1 });
    expect(currentToasts()).toHaveLength(2);
  });

  it("finish removes either kind and shows the result", () => {
    startProgressToast({ id: "job", title: "Job" });
    const t = showToast({ message: "note" });
    finishProgressToast(t);
    finishProgressToast("job", { ok: true, title: "Playlist", message: "Update completed", timeoutMs: 3000 });
    expect(currentToasts()).toEqual([
      expect.objectContaining({ kind: "transient", level: "success", title: "Playlist", message: "Update completed" }),
    ]);
    vi.advanceTimersByTime(3000);
    expect(currentToasts()).toEqual([]);
  });

  it("past their deadline turn into a 3 s error toast", () => {
    startProgressToast({ id: "job", title: "Updating “Main”" });
    startProgressToast({ id: "late", title: "", timeoutMs: 700_000 });
    expireOverdueProgressToasts(T0 + 600_000);
    expect(currentToasts()).toHaveLength(2);
    expireOverdueProgressToasts(T0 + 600_001);
    expect(summary(currentToasts())).toEqual(["P:", `T:${EXPIRED_MESSAGE}`]);
    expect(currentToasts()[1]).toMatchObject({ level: "error", title: "Updating “Main”" });
    expireOverdueProgressToasts(T0 + 700_001);
    expect(currentToasts().at(-1)).toMatchObject({ title: "Update", message: EXPIRED_MESSAGE });
    vi.advanceTimersByTime(3000);
    expect(currentToasts()).toEqual([]);
  });
});
