import { describe, expect, it } from "vitest";
import type { TitleCard } from "./catalog";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { TitlePager, type PageAnswer } from "./titlePager";

const card = (id: string): TitleCard => ({ id, title: id, poster: null, backdrop: null, year: null, type: "movie", overview: "", tmdb: id, imdb: null });

/** A pager whose answers the test gives by hand; `asked` lists the pages requested. */
function pagerWithAnswers() {
  const asked: number[] = [];
  const waiting: Deferred<PageAnswer<null>>[] = [];
  const pager = new TitlePager<null>(
    (page) => {
      asked.push(page);
      const d = deferred<PageAnswer<null>>();
      waiting.push(d);
      return d.promise;
    },
    () => undefined,
  );
  const answer = async (done: Promise<void>, ids: string[], page: number | null | undefined, hasMore = true) => {
    waiting.shift()!.resolve({ items: ids.map(card), hasMore, meta: null, page });
    await done;
  };
  return { pager, asked, answer, fail: async (done: Promise<void>, why: string) => (waiting.shift()!.reject(why), done) };
}

describe("Load more", () => {
  it.each<[string, number | null | undefined, number | null | undefined, number[]]>([
    ["a kids catalogue page covers four TMDB pages, so more continues after the fourth", 4, 8, [1, 5, 9]],
    ["a regular page covers itself", 1, 2, [1, 2, 3]],
    ["a list without page numbers counts the pages it asked for", undefined, null, [1, 2, 3]],
    ["a reported page before the one asked for counts as the one asked for", 0, 1, [1, 2, 3]],
  ])("%s", async (_, firstEnds, secondEnds, pages) => {
    const p = pagerWithAnswers();
    await p.answer(p.pager.start(true), ["a"], firstEnds);
    await p.answer(p.pager.loadMore(), ["b"], secondEnds);
    void p.pager.loadMore();
    expect(p.asked).toEqual(pages);
  });

  it("drops titles already shown, stops when a page brings none new (when asked to), and retries the same page after a failure", async () => {
    const p = pagerWithAnswers();
    p.pager.stopWhenNoNew = true;
    await p.answer(p.pager.start(true), ["a", "b"], 4);
    await p.fail(p.pager.loadMore(), "TMDB HTTP 503 (Service Unavailable): busy");
    expect(p.pager.current()).toMatchObject({ moreError: "TMDB HTTP 503 (Service Unavailable): busy", loadingMore: false, hasMore: true });
    await p.answer(p.pager.loadMore(), ["b", "c"], 8);
    expect(p.pager.current().items.map((i) => i.id)).toEqual(["a", "b", "c"]);
    await p.answer(p.pager.loadMore(), ["a", "c"], 12);
    expect(p.asked).toEqual([1, 5, 5, 9]);
    expect(p.pager.current()).toMatchObject({ hasMore: false, moreError: null });
  });

  it("starts over at page 1 for a new list and drops the older list's late answer", async () => {
    const p = pagerWithAnswers();
    await p.answer(p.pager.start(true), ["a"], 4);
    const late = p.pager.loadMore();
    const again = p.pager.start(true);
    await p.answer(late, ["old"], 8);
    await p.answer(again, ["new"], 4);
    expect(p.asked).toEqual([1, 5, 1]);
    expect(p.pager.current()).toMatchObject({ items: [card("new")], loading: false, loadingMore: false });
  });
});
