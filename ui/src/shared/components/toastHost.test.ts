// @vitest-environment happy-dom
// The toast host hides for a fullscreen window or an immersive player by the newest check.
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setImmersive } from "../immersive";
import { deferred, type Deferred } from "../testing/deferred";
import { draw, settle, type Drawn } from "../testing/dom";
import { FakeBridge } from "../testing/fakeBridge";
import { resetToasts, toastSuccess } from "../toasts";
import { ToastHost } from "./ToastHost";

let native: FakeBridge;
let answers: Deferred<boolean>[];
let drawn: Drawn | null = null;

beforeEach(() => {
  // Only the host's 2 s visibility check runs on the fake clock.
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  answers = [];
  native = new FakeBridge().on("plugin:window|is_fullscreen", () => {
    const answer = deferred<boolean>();
    answers.push(answer);
    return answer.promise;
  });
  vi.stubGlobal("__BRIVANTA__", native);
  resetToasts();
});

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
  setImmersive(false);
  resetToasts();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const shown = () => document.querySelectorAll(".toast").length;

describe("the toast host", () => {
  it.each([
    { newer: "the 2 s check finding the window fullscreen", start: () => vi.advanceTimersByTime(2000), answer: true },
    { newer: "the player turning immersive", start: () => setImmersive(true), answer: null },
  ])("stays hidden by $newer when an older check answers 'not fullscreen' after it", async ({ start, answer }) => {
    toastSuccess("Saved");
    drawn = await draw(createElement(ToastHost));
    expect(answers).toHaveLength(1);
    await act(async () => start());
    if (answer !== null) answers[1].resolve(answer);
    await settle();
    expect(shown()).toBe(0);
    answers[0].resolve(false);
    await settle();
    expect(shown()).toBe(0);
  });
});
