// A list of titles loaded page by page (the paging itself is titlePager.ts): a new key starts
// over at page 1, "Load more" continues after the page the last answer ended on.

import { useEffect, useRef, useState } from "react";
import type { TitleCard } from "./catalog";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { NO_PAGES, TitlePager, type PageAnswer, type PagedState } from "./titlePager";

export type { PageAnswer } from "./titlePager";

export interface PagedTitles<M> extends PagedState<M> {
  loadMore: () => void;
  retry: () => void;
  setItems: (update: (items: TitleCard[]) => TitleCard[]) => void;
}

/**
 * `key` null waits (nothing is asked). With `stopWhenNoNew`, a page that brings no new title
 * ends the paging even when the answer says there is more.
 */
export function usePagedTitles<M>(
  key: string | null,
  fetchPage: (page: number) => Promise<PageAnswer<M>>,
  stopWhenNoNew = false,
): PagedTitles<M> {
  const [state, setState] = useState<PagedState<M>>(NO_PAGES);
  const [attempt, setAttempt] = useState(0);
  const fetchRef = useRef(fetchPage);
  fetchRef.current = fetchPage;
  const pager = useRef<TitlePager<M> | null>(null);
  if (!pager.current) pager.current = new TitlePager<M>((page) => fetchRef.current(page), setState);
  pager.current.stopWhenNoNew = stopWhenNoNew;

  useEffect(() => {
    const p = pager.current;
    void p?.start(key !== null);
    return () => p?.drop();
  }, [key, attempt]);

  return {
    ...state,
    loadMore: () => void pager.current?.loadMore(),
    retry: () => setAttempt((n) => n + 1),
    setItems: (update) => pager.current?.setItems(update),
  };
}

/** "Load more" with its failure above it. */
export function LoadMore({ paged }: { paged: Pick<PagedTitles<unknown>, "hasMore" | "loadingMore" | "moreError" | "loadMore"> }) {
  if (!paged.hasMore) return null;
  return (
    <div className="load-more">
      {paged.moreError && <ErrorLine>{paged.moreError}</ErrorLine>}
      <button type="button" className="btn" disabled={paged.loadingMore} onClick={paged.loadMore}>
        {paged.loadingMore ? "Loading…" : "Load more"}
      </button>
    </div>
  );
}
