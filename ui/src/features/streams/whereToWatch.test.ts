// @vitest-environment happy-dom
import { createElement } from "react";
import { Router, useNavigate, type Navigator } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { WhereToWatch } from "./WhereToWatch";
import type { Wording } from "./playGate";

/** A router that records every navigation instead of making it. */
function recordingNavigator(): { navigator: Navigator; moves: unknown[][] } {
  const moves: unknown[][] = [];
  const navigator: Navigator = {
    createHref: (to) => String(typeof to === "string" ? to : to.pathname),
    go: (delta) => void moves.push(["go", delta]),
    push: (to) => void moves.push(["push", typeof to === "string" ? to : to.pathname]),
    replace: (to) => void moves.push(["replace", typeof to === "string" ? to : to.pathname]),
  };
  return { navigator, moves };
}

function Card({ wording, asPage, onClose }: { wording: Wording; asPage: boolean; onClose?: () => void }) {
  const navigate = useNavigate();
  return createElement(WhereToWatch, { wording, title: "Film", year: 2020, asPage, onClose: onClose ?? (() => navigate(-1)) });
}

let drawn: Drawn | null = null;
afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

async function press(wording: Wording, asPage: boolean, label: string, onClose?: () => void) {
  const { navigator, moves } = recordingNavigator();
  drawn = await draw(createElement(Router, { location: "/sources/tmdb%3Amovie%3A1", navigator }, createElement(Card, { wording, asPage, onClose })));
  const button = [...document.body.querySelectorAll("button")].find((b) => b.textContent === label);
  button!.click();
  await settle(1);
  return moves;
}

describe("where to watch", () => {
  it.each<[Wording, string, string]>([
    ["no-source", "Add a Media Source", "/media-sources"],
    ["guest", "Sign in", "/login"],
  ])("as a page, %s's %s goes to %s in one navigation", async (wording, label, route) => {
    expect(await press(wording, true, label)).toEqual([["push", route]]);
  });

  it("as a dialog, closes and then goes to the route", async () => {
    const onClose = vi.fn();
    expect(await press("no-source", false, "Add a Media Source", onClose)).toEqual([["push", "/media-sources"]]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
