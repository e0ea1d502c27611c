// @vitest-environment happy-dom
import { act, createElement, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { draw, settle } from "../testing/dom";
import { Modal } from "./Modal";

afterEach(() => document.body.replaceChildren());

/** A dialog whose button opens a second dialog over it; each closes through its own close. */
function TwoDialogs() {
  const [outer, setOuter] = useState(true);
  const [inner, setInner] = useState(false);
  return createElement(
    "div",
    null,
    outer &&
      createElement(Modal, {
        label: "Outer",
        onClose: () => setOuter(false),
        children: createElement("button", { type: "button", onClick: () => setInner(true) }, "Open inner"),
      }),
    inner && createElement(Modal, { label: "Inner", onClose: () => setInner(false), children: createElement("button", { type: "button" }, "Inner button") }),
  );
}

const open = () => [...document.querySelectorAll("[role=dialog]")].map((d) => d.getAttribute("aria-label"));
const escape = () => act(async () => (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));

describe("dialogs over dialogs", () => {
  it("one Escape closes the top dialog only, the next one the dialog under it", async () => {
    const drawn = await draw(createElement(TwoDialogs));
    await act(async () => [...document.querySelectorAll("button")].find((b) => b.textContent === "Open inner")!.click());
    await settle();
    expect(open()).toEqual(["Outer", "Inner"]);
    await escape();
    expect(open()).toEqual(["Outer"]);
    await escape();
    expect(open()).toEqual([]);
    await drawn.unmount();
  });
});
