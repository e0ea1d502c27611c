import { afterEach, describe, expect, it, vi } from "vitest";
import { isImmersive, setImmersive } from "../../shared/immersive";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { playerApi } from "./player";
import { CONTROLS_IDLE_MS, ControlsIdle, feedControlsIdle, leaveFullscreenMode, type SeenEvent } from "./useFullscreenMode";

const stores = useNativeStores();

/** The document element's class list and attributes, which is all the mark touches. */
function fakeDocument() {
  const classes = new Set<string>();
  const attributes = new Map<string, string>();
  const root = {
    classList: { toggle: (c: string, on: boolean) => (on ? classes.add(c) : classes.delete(c)), contains: (c: string) => classes.has(c) },
    setAttribute: (k: string, v: string) => attributes.set(k, v),
    removeAttribute: (k: string) => attributes.delete(k),
    getAttribute: (k: string) => attributes.get(k) ?? null,
  };
  vi.stubGlobal("document", { documentElement: root });
  return root;
}

function windowAndDisplay() {
  const native = stores().native;
  native.on("player_sync_display", () => null).on("plugin:window|set_fullscreen", () => null);
  return {
    native,
    steps: () =>
      native.calls
        .filter((c) => c.cmd === "player_sync_display" || c.cmd === "plugin:window|set_fullscreen")
        .map((c) => (c.cmd === "player_sync_display" ? `display ${c.args?.active}` : `fullscreen ${c.args?.value}`)),
  };
}

describe("leaving full screen with the screen", () => {
  it("gives the display back first when it was asked to follow the stream, then leaves full screen and the mark", async () => {
    const root = fakeDocument();
    const w = windowAndDisplay();
    setImmersive(true);
    expect([root.classList.contains("immersive"), isImmersive()]).toEqual([true, true]);
    await playerApi.syncDisplay(true);
    await leaveFullscreenMode();
    expect(w.steps()).toEqual(["display true", "display false", "fullscreen false"]);
    expect([root.classList.contains("immersive"), isImmersive()]).toEqual([false, false]);
    // Given back once: leaving again only leaves full screen.
    await leaveFullscreenMode();
    expect(w.steps().slice(3)).toEqual(["fullscreen false"]);
  });

  it("sends nothing to the display when it was never asked to follow, and leaves even when the display refuses", async () => {
    fakeDocument();
    const w = windowAndDisplay();
    await playerApi.syncDisplay(false);
    await leaveFullscreenMode();
    expect(w.steps()).toEqual(["display false", "fullscreen false"]);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await playerApi.syncDisplay(true).catch(() => undefined);
    w.native.on("player_sync_display", () => {
      throw "XRandR refused the mode";
    });
    await leaveFullscreenMode();
    expect(w.steps().slice(2)).toEqual(["display true", "display false", "fullscreen false"]);
  });
});

describe("controls in full screen", () => {
  const select = { tagName: "SELECT" };
  const slider = { tagName: "INPUT" };
  const video = { tagName: "DIV" };
  const move = (x: number, y = 300): SeenEvent => ({ type: "pointermove", target: video, screenX: x, screenY: y });
  afterEach(() => vi.useRealTimers());

  /** A watch under fake timers; `shown()` says whether the strip shows now. */
  function watch() {
    vi.useFakeTimers();
    const changes: boolean[] = [];
    const idle = new ControlsIdle((hidden) => changes.push(hidden));
    idle.start();
    return {
      idle,
      changes,
      shown: () => changes.at(-1) !== true,
      wait: (ms: number) => vi.advanceTimersByTime(ms),
    };
  }

  it("hide after 3 s left alone and come back with a pointer movement, a key or a focus change", () => {
    const w = watch();
    w.wait(CONTROLS_IDLE_MS - 1);
    expect(w.shown()).toBe(true);
    w.wait(1);
    expect(w.shown()).toBe(false);
    for (const back of [move(10), { type: "keydown", target: video, key: "m" }, { type: "focusin", target: slider }, { type: "wheel", target: video }]) {
      w.idle.seen(back);
      expect(w.shown(), back.type).toBe(true);
      w.wait(CONTROLS_IDLE_MS - 1);
      expect(w.shown(), back.type).toBe(true);
      w.wait(1);
      expect(w.shown(), back.type).toBe(false);
    }
  });

  it("stay hidden when the pointer has not moved or a hidden control only loses its focus", () => {
    const w = watch();
    w.idle.seen(move(40));
    w.wait(CONTROLS_IDLE_MS);
    expect(w.shown()).toBe(false);
    w.idle.seen(move(40));
    w.idle.seen({ type: "focusout", target: slider });
    expect(w.shown()).toBe(false);
    w.idle.seen(move(41));
    expect(w.shown()).toBe(true);
  });

  it.each<[string, SeenEvent, SeenEvent]>([
    ["a slider being dragged", { type: "pointerdown", target: slider }, { type: "pointerup", target: slider }],
    ["a menu opened with the pointer, until a choice", { type: "pointerdown", target: select }, { type: "change", target: select }],
    ["a menu opened with a key, until Escape", { type: "keydown", target: select, key: " " }, { type: "keydown", target: select, key: "Escape" }],
    ["a menu opened, until the focus leaves it", { type: "pointerdown", target: select }, { type: "focusout", target: select }],
  ])("stay shown while %s, then hide 3 s later", (_, begins, ends) => {
    const w = watch();
    w.idle.seen(begins);
    if (begins.type === "pointerdown" && begins.target === select) w.idle.seen({ type: "pointerup", target: select });
    w.wait(CONTROLS_IDLE_MS * 5);
    expect(w.shown()).toBe(true);
    w.idle.seen(ends);
    w.wait(CONTROLS_IDLE_MS - 1);
    expect(w.shown()).toBe(true);
    w.wait(1);
    expect(w.shown()).toBe(false);
  });

  // A select's menu as the web view shows it: its popup takes the page's focus ("blur" on the
  // window) and gives it back when it closes ("focus"); the key or click that closes it goes
  // to the popup, and no "change" comes when no other entry was chosen.
  const page = {};
  const opened: Record<string, SeenEvent[]> = {
    "with the pointer": [{ type: "pointerdown", target: select }, { type: "blur", target: page }],
    "with a key": [{ type: "keydown", target: select, key: " " }, { type: "blur", target: page }],
  };
  const closedWithoutAChoice: Record<string, SeenEvent[]> = {
    Escape: [{ type: "focus", target: page }],
    "the same entry again": [{ type: "focus", target: page }, { type: "pointerup", target: select }],
    "a click elsewhere": [{ type: "focus", target: page }, { type: "pointerup", target: video }],
  };
  const menuCases = Object.entries(opened).flatMap(([how, opening]) =>
    Object.entries(closedWithoutAChoice).map(([by, closing]) => [how, by, opening, closing] as const),
  );

  it.each(menuCases)("stay shown while a menu opened %s is open, then hide 3 s after it closed by %s", (_, __, opening, closing) => {
    const w = watch();
    w.wait(CONTROLS_IDLE_MS - 1000);
    for (const e of opening) w.idle.seen(e);
    w.wait(CONTROLS_IDLE_MS * 5);
    expect(w.shown()).toBe(true);
    for (const e of closing) w.idle.seen(e);
    w.wait(CONTROLS_IDLE_MS - 1);
    expect(w.shown()).toBe(true);
    w.wait(1);
    expect(w.shown()).toBe(false);
  });

  it("hold nothing while the page's focus is in another window, and do not come back for its return", () => {
    const w = watch();
    w.idle.seen({ type: "blur", target: page });
    w.wait(CONTROLS_IDLE_MS);
    expect(w.shown()).toBe(false);
    w.idle.seen({ type: "focus", target: page });
    w.wait(CONTROLS_IDLE_MS);
    expect(w.changes).toEqual([true]);
  });

  it("are told of the page's events and its window's focus until full screen ends", () => {
    const w = watch();
    // Events on a select of the page, and the page's window.
    const doc = Object.assign(new EventTarget(), { tagName: "SELECT" });
    const win = new EventTarget();
    const unwatch = feedControlsIdle(w.idle, doc, win);
    doc.dispatchEvent(new Event("pointerdown"));
    win.dispatchEvent(new Event("blur"));
    w.wait(CONTROLS_IDLE_MS * 5);
    expect(w.changes).toEqual([]);
    win.dispatchEvent(new Event("focus"));
    w.wait(CONTROLS_IDLE_MS);
    expect(w.changes).toEqual([true]);
    unwatch();
    doc.dispatchEvent(new Event("keydown"));
    win.dispatchEvent(new Event("focus"));
    expect(w.changes).toEqual([true]);
  });

  it("show again when full screen ends, and hide no more", () => {
    const w = watch();
    w.wait(CONTROLS_IDLE_MS);
    expect(w.shown()).toBe(false);
    w.idle.stop();
    expect(w.shown()).toBe(true);
    w.wait(CONTROLS_IDLE_MS * 2);
    expect(w.changes).toEqual([true, false]);
  });
});
