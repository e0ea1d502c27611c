// A list of titles loaded page by page: a new key starts over at page 1 (answers for an
// older key are dropped), "Load more" appends only titles whose ids are new.

import { useCallback, useEffect, useRef, useState } from "react";
import type { TitleCard } from "../../api/catalog";
import { errorText } from "../../bridge";
import { appendNew } from "./rows";

export interface PageAnswer<M> {
  items: TitleCard[];
  hasMore: boolean;
  meta: M;
}

export interface PagedTitles<M> {
  items: TitleCard[];
  meta: M | null;
  loading: boolean;
  loadingMore: boolean;
  /** The failure of the first page (nothing loaded). */
  error: string | null;
  /** The failure of a later page, shown above "Load more". */
  moreError: string | null;
  hasMore: boolean;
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
  const [items, setItemsState] = useState<TitleCard[]>([]);
  const [meta, setMeta] = useState<M | null>(null);
  const [loading, setLoading] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [moreError, setMoreError] = useState<string | null>(null);
  const [hasMore, setHasMore] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const request = useRef(0);
  const page = useRef(1);
  const fetchRef = useRef(fetchPage);
  fetchRef.current = fetchPage;
  const itemsRef = useRef<TitleCard[]>([]);
  itemsRef.current = items;

  useEffect(() => {
    const mine = ++request.current;
    setItemsState([]);
    setMeta(null);
    setError(null);
    setMoreError(null);
    setHasMore(false);
    if (key === null) {
      setLoading(false);
      return;
    }
    setLoading(true);
    page.current = 1;
    fetchRef.current(1).then(
      (answer) => {
        if (mine !== request.current) return;
        setItemsState(appendNew([], answer.items ?? []).items);
        setMeta(answer.meta);
        setHasMore(answer.hasMore);
        setLoading(false);
      },
      (e) => {
        if (mine !== request.current) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
  }, [key, attempt]);

  const loadMore = useCallback(() => {
    if (loadingMore || !hasMore) return;
    const mine = request.current;
    const next = page.current + 1;
    setLoadingMore(true);
    setMoreError(null);
    fetchRef.current(next).then(
      (answer) => {
        if (mine !== request.current) return;
        const { items: merged, added } = appendNew(itemsRef.current, answer.items ?? []);
        page.current = next;
        setItemsState(merged);
        setMeta(answer.meta);
        setHasMore(answer.hasMore && !(stopWhenNoNew && added === 0));
        setLoadingMore(false);
      },
      (e) => {
        if (mine !== request.current) return;
        setMoreError(errorText(e));
        setLoadingMore(false);
      },
    );
  }, [hasMore, loadingMore, stopWhenNoNew]);

  return {
    items,
    meta,
    loading,
    loadingMore,
    error,
    moreError,
    hasMore,
    loadMore,
    retry: () => setAttempt((n) => n + 1),
    setItems: (update) => setItemsState((list) => update(list)),
  };
}

/** "Load more" with its failure above it. */
export function LoadMore({ paged }: { paged: Pick<PagedTitles<unknown>, "hasMore" | "loadingMore" | "moreError" | "loadMore"> }) {
  if (!paged.hasMore) return null;
  return (
    <div className="load-more">
      {paged.moreError && (
        <div className="error-line" role="alert">
          {paged.moreError}
        </div>
      )}
      <button type="button" className="btn" disabled={paged.loadingMore} onClick={paged.loadMore}>
        {paged.loadingMore ? "Loading…" : "Load more"}
      </button>
    </div>
  );
}
