import { describe, expect, it } from "vitest";
import { focusStep, idleFocus, type FocusInputs, type HeldFocus } from "./guideFocus";

/** The guide on category "News" of the Program Guide, playing row 250 of 290 paged in. */
const base: FocusInputs = {
  focusToken: 0,
  view: "guide|News|false",
  search: "",
  playingId: "live:1:250",
  settling: false,
  playingIndex: 250,
  count: 290,
  gridMounted: true,
};

/**
 * Runs renders one after another from a guide with no request: the first render is `base`
 * with each step's changes, each render after it the one before with its own. Answers the
 * renders in which the playing row was scrolled to.
 */
function scrolls(steps: Partial<FocusInputs>[]): number[] {
  let held: HeldFocus = idleFocus(0);
  let inputs = base;
  const out: number[] = [];
  steps.forEach((change, i) => {
    inputs = { ...inputs, ...change };
    const step = focusStep(held, inputs);
    held = step.held;
    if (step.scroll) out.push(i);
  });
  return out;
}

const request = { focusToken: 1 };

describe("the request to show the playing channel in the guide", () => {
  it.each<[string, Partial<FocusInputs>[], number[]]>([
    ["met at once, and once only", [{}, request, {}, {}], [1]],
    ["none without a request", [{}, {}], []],
    ["kept while the list settles, then met", [{}, { ...request, settling: true }, {}, { settling: false }, {}], [3]],
    ["kept while the row is beyond the rows paged in, then met", [{ count: 40 }, request, { count: 250 }, { count: 251 }], [3]],
    ["kept while the playing channel is not in the list, then met", [{ playingIndex: -1 }, request, { playingIndex: 250 }], [2]],
    ["kept until the grid is drawn, then met", [{ gridMounted: false }, request, {}, { gridMounted: true }], [3]],
    ["a second request met again", [{}, request, {}, { focusToken: 2 }], [1, 3]],
    ["lapses on another tab", [{}, { ...request, settling: true }, { view: "mine|News|false", settling: false }, { view: "guide|News|false" }], []],
    ["lapses on another category", [{}, { ...request, gridMounted: false }, { view: "guide|Sport|false" }, { gridMounted: true }], []],
    ["lapses on the add mode", [{}, { ...request, settling: true }, { view: "guide|News|true" }, { settling: false }], []],
    ["lapses on a search typed", [{}, { ...request, settling: true }, { search: "b" }, { settling: false }], []],
    ["lapses on a search typed and cleared again", [{}, { ...request, settling: true }, { search: "b" }, { search: "", settling: false }], []],
    ["lapses on another channel tuned", [{}, { ...request, count: 40 }, { playingId: "live:1:7", playingIndex: 7 }, { count: 290 }], []],
    ["a new request after a lapse is met", [{}, { ...request, settling: true }, { search: "b" }, { focusToken: 2, search: "", settling: false }], [3]],
  ])("%s", (_name, steps, expected) => {
    expect(scrolls(steps)).toEqual(expected);
  });
});
