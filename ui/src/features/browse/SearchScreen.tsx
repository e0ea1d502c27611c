// Search (route "/search"): the box applies its trimmed text 300 ms after the last keystroke,
// queries of two or more characters go into the address (q), each applied query, result tab
// or retry asks search_query, and only the latest answer is shown. Without a query the
// answer holds trending titles; recent searches show under the empty box. The screen follows
// its address: a q it did not write itself (a search link handed over while the screen is
// open, the header's Search link to a bare "/search") sets the box and runs that search at once.

import { useEffect, useRef, useState } from "react";
import { useLocation, useSearchParams } from "react-router-dom";
import { searchQuery, type SearchPage } from "./catalog";
import { cacheRead, cacheWrite } from "../../shared/shell";
import { cacheKeys, windowEvents } from "../../shared/storageKeys";
import { MIN_QUERY, queryLength, searchView, withRecentSearch } from "./filters";
import { PosterGrid, SkeletonGrid } from "./Rail";
import { LoadMore, usePagedTitles } from "./usePagedTitles";
import { ErrorLine } from "../../shared/components/ErrorLine";

const APPLY_DELAY_MS = 300;
type MediaFilter = "all" | "movie" | "tv";
const TABS: [MediaFilter, string][] = [
  ["all", "All"],
  ["movie", "Movies"],
  ["tv", "Shows"],
];

export function isApplePlatform(): boolean {
  return /Mac|iPhone|iPad/.test(globalThis.navigator?.platform ?? "");
}

export function SearchScreen() {
  const [params, setParams] = useSearchParams();
  const [typed, setTyped] = useState(() => params.get("q") ?? "");
  const [applied, setApplied] = useState(() => (params.get("q") ?? "").trim());
  const [filter, setFilter] = useState<MediaFilter>("all");
  // The stored recent searches; null until read, so an answer that lands first is recorded
  // against the stored list instead of replacing it.
  const [recent, setRecent] = useState<string[] | null>(null);
  const recorded = useRef<SearchPage | null>(null);
  const [attempt, setAttempt] = useState(0);
  const box = useRef<HTMLInputElement>(null);
  const location = useLocation();
  // The address entry the box was last set from, and the q this screen last wrote itself.
  const followed = useRef(location.key);
  const written = useRef<string | null>(null);

  useEffect(() => {
    if (location.key === followed.current) return;
    followed.current = location.key;
    const q = params.get("q") ?? "";
    const own = q === written.current;
    written.current = null;
    if (own) return;
    setTyped(q);
    setApplied(q.trim());
    // the search for the new address replaces the older one in the pager, whose answers drop
  }, [location.key, params]);

  useEffect(() => {
    box.current?.focus();
    cacheRead<unknown>(cacheKeys.recentSearches).then(
      (list) => setRecent(Array.isArray(list) ? list.filter((x): x is string => typeof x === "string") : []),
      () => setRecent([]),
    );
    const onFocus = () => {
      box.current?.focus();
      box.current?.select();
    };
    globalThis.addEventListener(windowEvents.searchFocus, onFocus);
    return () => globalThis.removeEventListener(windowEvents.searchFocus, onFocus);
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => {
      const q = typed.trim();
      setApplied(q);
      setParams(
        (p) => {
          const next = new URLSearchParams(p);
          if (queryLength(q) >= MIN_QUERY) next.set("q", q);
          else if (q === "") next.delete("q");
          written.current = next.get("q") ?? "";
          return next;
        },
        { replace: true },
      );
    }, APPLY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed, setParams]);

  const paged = usePagedTitles<SearchPage>(JSON.stringify([applied, filter, attempt]), async (page) => {
    const answer = await searchQuery(applied, page, filter);
    return { items: answer.items ?? [], hasMore: !answer.suggestions && answer.page < answer.totalPages, meta: answer, page: answer.page };
  });

  const answer = paged.meta;
  useEffect(() => {
    if (recent === null || !answer || recorded.current === answer) return;
    if (answer.suggestions || queryLength(answer.query ?? "") < MIN_QUERY || (answer.items ?? []).length === 0) return;
    recorded.current = answer;
    const next = withRecentSearch(recent, answer.query);
    setRecent(next);
    cacheWrite(cacheKeys.recentSearches, next).catch(() => undefined);
  }, [answer, recent]);

  const view = searchView({
    typed,
    loading: paged.loading,
    error: paged.error,
    itemCount: paged.items.length,
    suggestions: answer?.suggestions === true,
    answeredQuery: answer ? answer.query ?? applied : null,
  });

  const focusBox = () => {
    box.current?.focus();
    box.current?.select();
  };

  return (
    <div className="browse-screen search-screen">
      <div className="search-box">
        <label htmlFor="search-box" className="visually-hidden">
          Search
        </label>
        <input
          id="search-box"
          ref={box}
          type="search"
          data-search-box="1"
          placeholder="Search movies and shows…"
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <kbd className="search-box__hint">{isApplePlatform() ? "⌘ K" : "Ctrl + K"}</kbd>
      </div>
      <div className="tabs" role="tablist">
        {TABS.map(([value, label]) => (
          <button key={value} type="button" role="tab" className="tab" aria-selected={filter === value} onClick={() => setFilter(value)}>
            {label}
          </button>
        ))}
      </div>
      {typed.trim() === "" && recent && recent.length > 0 && (
        <div className="recent-searches">
          <h2>Recent</h2>
          {recent.map((q) => (
            <button key={q} type="button" className="chip chip--button" onClick={() => setTyped(q)}>
              {q}
            </button>
          ))}
        </div>
      )}
      {view.kind === "hint" && <p className="muted">{`Type at least ${MIN_QUERY} characters to search.`}</p>}
      {view.kind === "loading" && (
        <>
          <p className="muted" role="status">
            Searching…
          </p>
          <SkeletonGrid count={12} />
        </>
      )}
      {view.kind === "error" && (
        <ErrorLine>
          {view.message}{" "}
          <button type="button" className="btn" onClick={() => setAttempt((n) => n + 1)}>
            Retry
          </button>
        </ErrorLine>
      )}
      {view.kind === "empty" && (
        <div className="empty-state">
          <h2>No results found</h2>
          <p className="muted">{`We couldn’t find any movies or shows for “${answer?.query ?? applied}”.`}</p>
          <div className="empty-state__links">
            <button type="button" className="btn" onClick={focusBox}>
              Try a different keyword
            </button>
            <button type="button" className="btn" onClick={() => setTyped("")}>
              Browse Trending
            </button>
          </div>
        </div>
      )}
      {view.kind === "results" && paged.items.length > 0 && (
        <>
          {view.suggestions ? (
            <h2>Trending</h2>
          ) : (
            <div className="search-heading">
              <h2>{`Results for “${answer?.query ?? applied}”`}</h2>
              <span className="muted">{`${answer?.totalResults ?? paged.items.length} results`}</span>
            </div>
          )}
          <PosterGrid items={paged.items} tagOf={(i) => (i.type === "series" ? "Show" : "Movie")} />
          <LoadMore paged={paged} />
        </>
      )}
    </div>
  );
}
