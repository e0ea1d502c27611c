// @vitest-environment happy-dom
// The search shortcut on a drawn page, with and without a dialog over it.
import { act, createElement, Fragment } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Modal } from "../../shared/components/Modal";
import { draw, type Drawn } from "../../shared/testing/dom";
import { useSearchShortcut } from "./searchShortcut";

let drawn: Drawn | null = null;

afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

function Page({ dialog, openSearch }: { dialog: boolean; openSearch: () => void }) {
  useSearchShortcut(false, openSearch);
  return createElement(
    Fragment,
    null,
    dialog && createElement(Modal, { label: "Edit profile", onClose: () => {}, children: createElement("button", null, "Save") }),
  );
}

function pressCtrlK(): void {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }));
}

describe("the search shortcut", () => {
  it.each([
    { when: "with no dialog open, opens the search screen", dialog: false, opens: 1 },
    { when: "while a dialog is open, does nothing", dialog: true, opens: 0 },
  ])("Ctrl+K $when", async ({ dialog, opens }) => {
    const openSearch = vi.fn();
    drawn = await draw(createElement(Page, { dialog, openSearch }));
    await act(async () => pressCtrlK());
    expect(openSearch).toHaveBeenCalledTimes(opens);
  });

  it("works again once the dialog has closed", async () => {
    const openSearch = vi.fn();
    drawn = await draw(createElement(Page, { dialog: true, openSearch }));
    await drawn.redraw(createElement(Page, { dialog: false, openSearch }));
    await act(async () => pressCtrlK());
    expect(openSearch).toHaveBeenCalledTimes(1);
  });
});
