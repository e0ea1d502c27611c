// @vitest-environment happy-dom
import { ROUTER_FUTURE } from "../../shared/routing";
import { createElement } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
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
