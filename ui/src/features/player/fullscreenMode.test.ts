import { describe, expect, it, vi } from "vitest";
import { isImmersive, setImmersive } from "../../shared/immersive";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { playerApi } from "./player";
import { leaveFullscreenMode } from "./useFullscreenMode";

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
