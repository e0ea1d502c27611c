// The paging of a title list, apart from React: the first page, then "Load more" from where
// the last answer ended. An answer may cover more than the page asked for (a kids profile's
// catalogue page 1 covers TMDB pages 1–4 and says it ended on page 4), so the next request is
// the page the answer reports plus one. Titles already shown are dropped; an answer for an
// older start is dropped whole.

import type { TitleCard } from "./catalog";
import { errorText } from "../../shared/bridge";
import { Subject } from "../../shared/subject";
import { appendNew } from "./rows";

export interface PageAnswer<M> {
  items: TitleCard[];
  hasMore: boolean;
  meta: M;
  /** The last page the answer covers; absent for a list that has no page numbers. */
  page?: number | null;
}

export interface PagedState<M> {
  items: TitleCard[];
  meta: M | null;
  loading: boolean;
  loadingMore: boolean;
  /** The failure of the first page (nothing loaded). */
  error: string | null;
  /** The failure of a later page, shown above "Load more". */
  moreError: string | null;
  hasMore: boolean;
}

export const NO_PAGES: PagedState<never> = {
  items: [],
  meta: null,
  loading: false,
  loadingMore: false,
  error: null,
  moreError: null,
  hasMore: false,
};

/** The page an answer ended on: the one it reports when that is a whole number not below the one asked for. */
export function pageEnded(asked: number, reported: number | null | undefined): number {
  return typeof reported === "number" && Number.isSafeInteger(reported) && reported >= asked ? reported : asked;
}

export class TitlePager<M> {
  /** With it set, a page that brings no new title ends the paging even when the answer says there is more. */
  stopWhenNoNew = false;
  private state: PagedState<M> = NO_PAGES;
  // the list since its last start: a newer start or the list's end drops older answers
  private readonly list = new Subject();
  private page = 1;

  constructor(
    private readonly fetchPage: (page: number) => Promise<PageAnswer<M>>,
    private readonly write: (state: PagedState<M>) => void,
  ) {}

  current(): PagedState<M> {
    return this.state;
  }

  private set(patch: Partial<PagedState<M>>): void {
    this.state = { ...this.state, ...patch };
    this.write(this.state);
  }

  /** Starts over at page 1; `ask` false only empties the list and waits. */
  start(ask: boolean): Promise<void> {
    const lease = this.list.renew();
    this.page = 1;
    this.set({ ...NO_PAGES, loading: ask });
    if (!ask) return Promise.resolve();
    return this.fetchPage(1).then(
      lease.bind((answer: PageAnswer<M>) => {
        this.page = pageEnded(1, answer.page);
        this.set({ items: appendNew([], answer.items ?? []).items, meta: answer.meta, hasMore: answer.hasMore, loading: false });
      }),
      lease.bind((e: unknown) => {
        this.set({ error: errorText(e), loading: false });
      }),
    );
  }

  /** Asks for the page after the one the last answer ended on. */
  loadMore(): Promise<void> {
    if (this.state.loadingMore || !this.state.hasMore) return Promise.resolve();
    const lease = this.list.lease();
    const next = this.page + 1;
    this.set({ loadingMore: true, moreError: null });
    return this.fetchPage(next).then(
      lease.bind((answer: PageAnswer<M>) => {
        const { items, added } = appendNew(this.state.items, answer.items ?? []);
        this.page = pageEnded(next, answer.page);
        this.set({ items, meta: answer.meta, hasMore: answer.hasMore && !(this.stopWhenNoNew && added === 0), loadingMore: false });
      }),
      lease.bind((e: unknown) => {
        this.set({ moreError: errorText(e), loadingMore: false });
      }),
    );
  }

  setItems(update: (items: TitleCard[]) => TitleCard[]): void {
    this.set({ items: update(this.state.items) });
  }

  /** Answers still on their way are dropped (the list is going away). */
  drop(): void {
    this.list.end();
  }
}
