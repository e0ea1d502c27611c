// @vitest-environment happy-dom
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppRoutes } from "../../routes/AppRoutes";
import { cacheKeys } from "../../shared/storageKeys";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { SearchPage } from "./catalog";
import { SearchScreen } from "./SearchScreen";

const stores = useNativeStores();
let drawn: Drawn | null = null;
afterEach(async () => {
  await drawn?.unmount();
  drawn = null;
});

const page = (query: string): SearchPage => ({
  query,
  mediaFilter: "all",
  page: 1,
  totalPages: 1,
  totalResults: 1,
  suggestions: false,
  items: [{ id: "tmdb:movie:603", title: "The Matrix", poster: null, backdrop: null, year: 1999, type: "movie", overview: "", tmdb: "603", imdb: null }],
});

describe("the search screen's recent searches", () => {
  it.each([
    { when: "before the stored list is read", readFirst: false },
    { when: "after the stored list is read", readFirst: true },
  ])("an answer that lands $when joins the stored list", async ({ readFirst }) => {
    const { native } = stores();
    const stored = deferred<string | null>();
    const writes: unknown[] = [];
    native
      .on("cache_read", (args) => (args.key === cacheKeys.recentSearches ? stored.promise : null))
      .on("cache_write", (args) => void (args.key === cacheKeys.recentSearches && writes.push(JSON.parse(String(args.value)))))
      .on("search_query", (args) => page(String(args.query)));
    if (readFirst) stored.resolve(JSON.stringify(["dune", "alien"]));
    drawn = await draw(
      createElement(
        MemoryRouter,
        { initialEntries: ["/search?q=matrix"], future: ROUTER_FUTURE },
        createElement(Routes, null, createElement(Route, { path: "/search", element: createElement(SearchScreen) })),
      ),
    );
    await settle();
    stored.resolve(JSON.stringify(["dune", "alien"]));
    await settle();
    expect(writes).toEqual([["matrix", "dune", "alien"]]);
  });
});

describe("the search screen follows its address", () => {
  let go: NavigateFunction;
  let where = "";
  function Navigator() {
    go = useNavigate();
    const location = useLocation();
    where = location.pathname + location.search;
    return null;
  }

  beforeAll(async () => {
    await Promise.all([import("../../routes/areas/frame"), import("../../routes/areas/browse")]);
  });

  /** The search route in the page's route table, each query answered when the test says. */
  async function openSearch(route: string) {
    const answers = new Map<string, ReturnType<typeof deferred<SearchPage>>>();
    const answer = (query: string) => {
      if (!answers.has(query)) answers.set(query, deferred<SearchPage>());
      return answers.get(query)!;
    };
    stores()
      .native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p1", profileName: "One" }))
      .on("devices_snapshot", () => ({ deviceId: "pc-1", devices: [], deviceRevoked: false, needsEnroll: false }))
      .on("tracker_sync_kick", () => null)
      .on("search_query", ({ query }) => answer(String(query)).promise);
    drawn = await draw(
      createElement(MemoryRouter, { initialEntries: [route], future: ROUTER_FUTURE }, createElement(Navigator), createElement(AppRoutes)),
    );
    await settle(20);
    return answer;
  }

  const box = () => drawn!.container.querySelector<HTMLInputElement>("#search-box")!;
  const queries = () => stores().native.callsOf("search_query").map((c) => c.args?.query);
  const text = () => drawn!.container.textContent ?? "";

  it.each([
    {
      how: "a search link handed over while the screen is open",
      change: () => act(async () => go("/search?q=Massacre", { replace: true })),
      box: "Massacre",
      route: "/search?q=Massacre",
    },
    {
      how: "the header's Search link",
      change: () => act(async () => drawn!.container.querySelector<HTMLAnchorElement>('a[aria-label="Search"]')!.click()),
      box: "",
      route: "/search",
    },
  ])("$how sets the box and runs its search; the older answer is dropped", async ({ change, box: expected, route }) => {
    const answer = await openSearch("/search?q=Nights");
    expect(box().value).toBe("Nights");
    expect(queries()).toEqual(["Nights"]);

    await change();
    await settle(20);
    expect(where).toBe(route);
    expect(box().value).toBe(expected);
    expect(queries()).toEqual(["Nights", expected]);

    // The first search answers late: nothing of it shows.
    answer("Nights").resolve(page("Nights"));
    await settle(20);
    expect(text()).not.toContain("Nights");
    answer(expected).resolve(expected ? page(expected) : { ...page(""), suggestions: true });
    await settle(20);
    expect(text()).toContain(expected ? `Results for “${expected}”` : "Trending");
    expect(text()).not.toContain("Nights");
    expect(box().value).toBe(expected);
  });
});
