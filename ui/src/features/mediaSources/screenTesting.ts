// Draws a media-sources screen for page tests (under happy-dom) against the fake native side,
// signed in to an account, and presses its controls as a user does. Tests only.

import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement, type ComponentType } from "react";
import { MemoryRouter } from "react-router-dom";
import { setSession } from "../../shared/session";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import type { FakeBridge } from "../../shared/testing/fakeBridge";

export const ACCOUNT_STATUS = {
  signedIn: true,
  sessionKind: "account",
  email: "viewer@example.com",
  displayName: "Viewer",
  profileId: "p1",
  profileName: "Main",
  language: "en",
  isKidProfile: false,
};

const drawnScreens: Drawn[] = [];

/** Removes every screen drawn by the test (run it after each test). */
export async function unmountScreens(): Promise<void> {
  for (const drawn of drawnScreens.splice(0)) await drawn.unmount();
  document.body.innerHTML = "";
}

/** Signs the page in to an account (native answers the same status) and draws `screen`. */
export async function drawScreen(native: FakeBridge, screen: ComponentType): Promise<Drawn> {
  native.on("auth_get_status", () => ACCOUNT_STATUS);
  setSession({ signedIn: true, sessionKind: "account", displayName: "Viewer", profileId: "p1", isKidProfile: false, source: "cloud" });
  const drawn = await draw(createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(screen)));
  drawnScreens.push(drawn);
  await settle();
  return drawn;
}

/** The button (switch, menu entry) named `name`, else the first whose name starts with it
 * (menu entries and cards carry a second line). */
export function button(name: string): HTMLButtonElement {
  const all = [...document.querySelectorAll<HTMLButtonElement>("button")];
  const nameOf = (b: HTMLButtonElement) => (b.getAttribute("aria-label") ?? b.textContent ?? "").trim();
  const found = all.find((b) => nameOf(b) === name) ?? all.find((b) => nameOf(b).startsWith(name));
  if (!found) throw new Error(`no button ${name}`);
  return found;
}

/** Presses a control and lets its answers and effects run. */
export async function press(name: string): Promise<void> {
  const target = button(name);
  await act(async () => target.click());
  await settle();
}

/** The text of the page, dialogs included. */
export function pageText(): string {
  return document.body.textContent ?? "";
}

/** The texts of the alert and status lines in order. */
export function lines(): string[] {
  return [...document.querySelectorAll(".error-line, .notice-line[role=status]")].map((el) => el.textContent ?? "");
}

/** The input of the label whose caption (its span, else its text) is `caption`. */
export function field(caption: string): HTMLInputElement {
  for (const l of document.querySelectorAll("label")) {
    const span = l.querySelector(":scope > span");
    if (((span ?? l).textContent ?? "").trim() === caption) {
      const input = l.querySelector("input");
      if (input) return input;
    }
  }
  throw new Error(`no field ${caption}`);
}

/** Sets a field the way typing reaches React: the value, then an input event. */
export async function typeInto(input: HTMLInputElement, value: string): Promise<void> {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}
