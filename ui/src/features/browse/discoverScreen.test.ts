// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { DiscoverScreen } from "./DiscoverScreen";

const stores = useNativeStores();

// TMDB's genre lists: Action (28) is a movie genre only, Animation (16) both kinds list.
const GENRES = {
  movie: [{ id: 28, name: "Action" }, { id: 16, name: "Animation" }],
  tv: [{ id: 10759, name: "Action & Adventure" }, { id: 16, name: "Animation" }],
};

beforeEach(() => {
  stores()
    .native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p1", profileName: "P", isKidProfile: false }))
    .on("discover_genres", ({ mediaType }) => ({ genres: GENRES[mediaType as "movie" | "tv"] }))
    .on("discover_cloud_rails", () => [])
    .on("discover_fetch", ({ page }) => ({ page, totalPages: 1, items: [] }));
});

let drawn: Drawn | null = null;
afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

async function showDiscover(path: string): Promise<Drawn> {
  drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: [path], future: ROUTER_FUTURE },
      createElement(Routes, null, createElement(Route, { path: "/discover/:kind", element: createElement(DiscoverScreen) })),
    ),
  );
  await settle();
  return drawn;
}

function genreSelect(root: Drawn): HTMLSelectElement {
  const label = [...root.container.querySelectorAll("label")].find((l) => l.textContent === "Genre")!;
  return root.container.querySelector<HTMLSelectElement>(`select[id="${label.htmlFor}"]`)!;
}

async function choose(select: HTMLSelectElement, value: string) {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await settle();
}

const tab = (root: Drawn, text: string) => [...root.container.querySelectorAll<HTMLButtonElement>("button[role=tab]")].find((b) => b.textContent === text)!;

describe("Discover's genre across Movies and Shows", () => {
  it.each([
    ["a movie genre the shows do not list is dropped", "28", null],
    ["a genre both kinds list is kept", "16", 16],
  ])("%s", async (_, picked, expected) => {
    const { native } = stores();
    const root = await showDiscover("/discover/movie");
    await choose(genreSelect(root), picked);
    expect(native.callsOf("discover_fetch").at(-1)?.args).toMatchObject({ mediaType: "movie", genreId: Number(picked) });

    await act(async () => tab(root, "Shows").click());
    await settle();
    const showQueries = () => native.callsOf("discover_fetch").filter((c) => c.args?.mediaType === "tv").map((c) => c.args?.genreId);
    await vi.waitFor(() => expect(showQueries().length).toBeGreaterThan(0));
    expect(showQueries()).toEqual([expected]);
    expect(genreSelect(root).value).toBe(expected === null ? "" : String(expected));
  });
});
