import { describe, expect, it } from "vitest";
import { followWidth } from "./elementWidth";

/** An element whose width the test sets, and an observer the test fires as a resize would. */
function drawn(width: number) {
  const el = { clientWidth: width } as unknown as Element & { clientWidth: number };
  const observers: { fire: () => void; observed: Element[]; disconnected: boolean }[] = [];
  const observerOf = (onResize: () => void) => {
    const o = { fire: onResize, observed: [] as Element[], disconnected: false };
    observers.push(o);
    return { observe: (t: Element) => o.observed.push(t), disconnect: () => (o.disconnected = true) };
  };
  return { el, observers, observerOf };
}

describe("an element's width", () => {
  it("is measured when the element is drawn and again at each resize, until the stop (a layout drawn anew after a load is measured at once)", () => {
    const d = drawn(1280);
    const widths: (number | null)[] = [];
    const stop = followWidth(d.el, (w) => widths.push(w), d.observerOf);
    expect(widths).toEqual([1280]);
    expect(d.observers[0].observed).toEqual([d.el]);
    (d.el as { clientWidth: number }).clientWidth = 700;
    d.observers[0].fire();
    (d.el as { clientWidth: number }).clientWidth = 0;
    d.observers[0].fire();
    expect(widths).toEqual([1280, 700, null]);
    stop();
    expect(d.observers[0].disconnected).toBe(true);
  });
});
