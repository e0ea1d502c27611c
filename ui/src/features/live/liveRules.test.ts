import { describe, expect, it } from "vitest";
import { adultFilterOf, hiddenByAdultFilter, type LiveChannel } from "./channelList";
import {
  addToMyChannels,
  autoTuneChannel,
  autoTuneFromIndex,
  buildSidebar,
  drawnRows,
  emptyOrgView,
  gridCell,
  gridScale,
  guideChannels,
  halfHourMarks,
  HIDDEN_VIEW,
  loadMoreText,
  programTimeMs,
  recordRecent,
  sidebarWidth,
  storedSidebarWidth,
  toggleFavoriteCategory,
  toggleHiddenCategory,
  UNGROUPED_VIEW,
  type OrgView,
} from "./liveRules";
import { indexChannels, shownChannels } from "./liveIndex";

const ch = (id: string, name: string, group?: string, nowPlaying?: string): LiveChannel => ({
  id, name, streamId: id, url: `http://h/${id}.ts`, ...(group ? { group } : {}), ...(nowPlaying ? { nowPlaying } : {}),
});
const view = (over: Partial<OrgView> = {}): OrgView => ({ ...emptyOrgView(), ...over });

const channels = [
  ch("a1", "Alpha One", "Sports"),
  ch("n1", "News 24", "News"),
  ch("m1", "Movies Max", "Film"),
  ch("n2", "World News", "News"),
  ch("u1", "Loose", undefined, "Morning show"),
  ch("k1", "Kids Club", "Kids"),
];

describe("adult filtering", () => {
  it("hides by name or group, by now and next only for kids, and not at all when switched off", () => {
    const late = ch("x", "Late", "Movies", "Softcore hour");
    expect(hiddenByAdultFilter(ch("y", "Hot", "Adult"), adultFilterOf(false, true))).toBe(true);
    expect(hiddenByAdultFilter(late, adultFilterOf(false, true))).toBe(false);
    expect(hiddenByAdultFilter(late, adultFilterOf(true, false))).toBe(true);
    expect(hiddenByAdultFilter(ch("y", "Hot", "Adult"), adultFilterOf(false, false))).toBe(false);
  });
});

describe("categories sidebar", () => {
  it("sorts favourites A–Z, keeps the others in first-seen order (A–Z when so ordered) and lists hidden ones apart", () => {
    const v = view({ favoriteCategories: ["News", "Film"], hiddenCategories: ["Kids"], favoriteChannelIds: ["k1", "n2", "gone"] });
    const s = buildSidebar(channels, v, ["Kids", "Sports", "Film"], "source", "");
    expect(s.myChannels).toBe(1);
    expect(s.recent.map((r) => r.name)).toEqual(["Sports", "Film"]);
    expect(s.favorites).toEqual([{ name: "Film", count: 1 }, { name: "News", count: 2 }]);
    expect(s.other.map((r) => r.name)).toEqual(["Sports"]);
    expect(s.ungrouped).toBe(1);
    expect(s.hidden).toEqual([{ name: "Kids", count: 1 }]);
    const az = buildSidebar([ch("z", "Z", "Zed"), ...channels], view(), [], "az", "");
    expect(az.other.map((r) => r.name)).toEqual(["Film", "Kids", "News", "Sports", "Zed"]);
  });

  it("a search matches category names and channel names; no row at all says nothing was found", () => {
    const s = buildSidebar(channels, view(), [], "source", "alpha");
    expect(s.other.map((r) => r.name)).toEqual(["Sports"]);
    expect(s.ungrouped).toBeNull();
    expect(s.nothingFound).toBe(false);
    expect(buildSidebar(channels, view(), [], "source", "zzz").nothingFound).toBe(true);
  });

  // Hidden lists the hidden names that are groups of the channels shown: a name hidden under
  // an earlier list, and an adult group under the filter, stay stored but are not listed.
  it.each([
    ["the filter on", true, ["Kids"], true],
    ["the filter off", false, ["Adult Zone", "Kids"], true],
  ])("Hidden lists only hidden groups that have channels, %s", (_, hideAdult, listed, hiddenView) => {
    const list = [...channels, ch("x1", "Night Show", "Adult Zone")];
    const v = view({ hiddenCategories: ["Old List Group", "Kids", "Adult Zone"] });
    const s = buildSidebar(shownChannels(list, adultFilterOf(false, hideAdult)), v, [], "source", "");
    expect(s.hidden.map((r) => r.name)).toEqual(listed);
    expect(s.hidden.every((r) => r.count > 0)).toBe(true);
    expect(s.hiddenView).toBe(hiddenView);
    expect(v.hiddenCategories).toEqual(["Old List Group", "Kids", "Adult Zone"]);
  });

  it("a search lists a hidden category by its name or its channels' names, as the others", () => {
    const v = view({ hiddenCategories: ["Kids", "News"] });
    expect(buildSidebar(channels, v, [], "source", "club").hidden.map((r) => r.name)).toEqual(["Kids"]);
    expect(buildSidebar(channels, v, [], "source", "new").hidden.map((r) => r.name)).toEqual(["News"]);
    expect(buildSidebar(channels, v, [], "source", "club").nothingFound).toBe(false);
  });

  it("the Hidden heading shows while the hidden view lists a channel, and not for stored names alone", () => {
    expect(buildSidebar(channels, view({ hiddenChannelIds: ["n1"] }), [], "source", "").hiddenView).toBe(true);
    expect(buildSidebar(channels, view({ hiddenChannelIds: ["gone"], hiddenCategories: ["Old List Group"] }), [], "source", "")).toMatchObject({ hidden: [], hiddenView: false });
  });

  it("recent categories move to the front without repeats, three kept", () => {
    expect(recordRecent(["A", "B", "C"], "B")).toEqual(["B", "A", "C"]);
    expect(recordRecent(["A", "B", "C"], "D")).toEqual(["D", "A", "B"]);
  });
});

describe("organisation changes", () => {
  it("refuses to hide a favourite category and to favourite a hidden one", () => {
    expect(toggleHiddenCategory(view({ favoriteCategories: ["News"] }), "News")).toBeNull();
    expect(toggleFavoriteCategory(view({ hiddenCategories: ["News"] }), "News")).toBeNull();
    expect(toggleHiddenCategory(view({ hiddenCategories: ["News"] }), "News")).toEqual(view());
    expect(toggleFavoriteCategory(view({ favoriteCategories: ["A"] }), "B")?.favoriteCategories).toEqual(["A", "B"]);
  });

  it("adding a selection to My Channels leaves the last selected first", () => {
    expect(addToMyChannels(view({ favoriteChannelIds: ["x", "b"] }), ["a", "b", "c"]).favoriteChannelIds).toEqual(["c", "b", "a", "x"]);
  });
});

describe("guide channel list", () => {
  const q = { tab: "guide" as const, addMode: false, search: "", order: "source" as const };
  it.each([
    ["a category", { category: "News" }, ["n1", "n2"]],
    ["a category A–Z", { category: "News", order: "az" as const }, ["n1", "n2"]],
    ["the ungrouped view", { category: UNGROUPED_VIEW }, ["u1"]],
    ["the hidden view", { category: HIDDEN_VIEW }, ["a1", "k1"]],
    ["a hidden category chosen by name", { category: "Kids" }, ["k1"]],
    ["a hidden category searched", { category: "Kids", search: "club" }, ["k1"]],
    ["a category less its hidden channel", { category: "Sports" }, []],
    ["a search on now playing", { category: UNGROUPED_VIEW, search: "morning" }, ["u1"]],
    ["no category", { category: null }, []],
    ["My Channels in favourite order, hidden ones left out", { tab: "mine" as const, category: null }, ["n2", "m1"]],
    ["My Channels A–Z", { tab: "mine" as const, category: null, order: "az" as const }, ["m1", "n2"]],
  ])("%s", (_name, over, ids) => {
    const v = view({ hiddenCategories: ["Kids"], hiddenChannelIds: ["a1"], favoriteChannelIds: ["n2", "a1", "m1"] });
    expect(guideChannels(channels, v, { ...q, ...over }).map((c) => c.id)).toEqual(ids);
  });

  it("draws whole lists up to 300 rows, and in longer ones reaches the playing channel", () => {
    expect(drawnRows(120, 40, -1)).toBe(120);
    expect(drawnRows(450, 40, 200)).toBe(201);
    expect(loadMoreText(450 - 201)).toBe("Load more · 249 left");
    expect(drawnRows(450, 80, -1)).toBe(80);
  });
});

describe("automatic tune", () => {
  it.each([
    ["the last channel", view({ favoriteChannelIds: ["m1"] }), "n2", "n2"],
    ["a hidden last channel gives the first shown favourite", view({ hiddenChannelIds: ["n2"], favoriteChannelIds: ["gone", "n2", "m1"] }), "n2", "m1"],
    ["a last channel in a hidden category", view({ hiddenCategories: ["News"] }), "n2", "a1"],
    ["no last channel and no favourite", view({ hiddenChannelIds: ["a1"] }), null, "n1"],
  ])("%s", (_name, v, last, id) => expect(autoTuneChannel(channels, v, last)?.id).toBe(id));

  const adultOut = (c: { name: string }) => !c.name.startsWith("X ");
  const listed = [ch("x1", "X One", "News"), ch("d1", "Doc", "News"), ch("x2", "X Two", "News"), ch("d2", "Drama", "News"), ch("x2", "Second Two", "News")];
  it.each([
    ["an adult last channel gives the first shown favourite", view({ favoriteChannelIds: ["x1", "d2"] }), "x1", "d2"],
    ["an adult favourite is passed over", view({ favoriteChannelIds: ["x1"] }), null, "d1"],
    ["the first shown channel is the first eligible one", view({ hiddenChannelIds: ["d1"] }), null, "d2"],
  ])("among eligible channels only: %s", (_name, v, last, id) => expect(autoTuneChannel(listed, v, last, adultOut)?.id).toBe(id));

  it("takes the last eligible channel of a repeated id, as a map of the eligible ones would", () => {
    expect(autoTuneChannel(listed, view(), "x2", adultOut)?.name).toBe("Second Two");
    expect(autoTuneChannel(listed, view(), "x2", (c) => c.name !== "Second Two")?.name).toBe("X Two");
  });

  it("makes the same choice from the index of the eligible channels", () => {
    const cases: [LiveChannel[], OrgView, string | null, (c: LiveChannel) => boolean][] = [
      [channels, view({ favoriteChannelIds: ["m1"] }), "n2", () => true],
      [channels, view({ hiddenChannelIds: ["n2"], favoriteChannelIds: ["gone", "n2", "m1"] }), "n2", () => true],
      [channels, view({ hiddenCategories: ["News"] }), "n2", () => true],
      [channels, view({ hiddenChannelIds: ["a1"] }), null, () => true],
      [listed, view({ favoriteChannelIds: ["x1", "d2"] }), "x1", adultOut],
      [listed, view({ favoriteChannelIds: ["x1"] }), null, adultOut],
      [listed, view({ hiddenChannelIds: ["d1"] }), null, adultOut],
      [listed, view(), "x2", adultOut],
      [listed, view(), "x2", (c) => c.name !== "Second Two"],
      [listed, view({ hiddenCategories: ["News"] }), "d1", adultOut],
    ];
    for (const [list, v, last, eligible] of cases) {
      const expected = autoTuneChannel(list, v, last, eligible);
      expect(autoTuneFromIndex(indexChannels(list.filter(eligible)), v, last)).toBe(expected);
    }
  });

  it("finds the last channel without testing the whole list", () => {
    const many = Array.from({ length: 1000 }, (_, i) => ch(`c${i}`, `C ${i}`, "News"));
    let tested = 0;
    const eligible = () => (tested++, true);
    expect(autoTuneChannel(many, view(), "c998", eligible)?.id).toBe("c998");
    expect(tested).toBeLessThan(5);
  });
});

describe("sidebar width", () => {
  it.each([
    [null, 340], ["500", 460], ["100", 280], ["300", 300], ["wide", 340],
  ])("stored %s reads %s", (stored, width) => expect(storedSidebarWidth(stored)).toBe(width));
  it("is 0 collapsed and held within the layout", () => {
    expect(sidebarWidth(400, true, 1200)).toBe(0);
    expect(sidebarWidth(400, false, 600)).toBe(280);
    expect(sidebarWidth(400, false, 400)).toBe(160);
    expect(sidebarWidth(400, false, null)).toBe(400);
  });
});

describe("guide grid", () => {
  const start = new Date(2026, 0, 5, 10, 7, 30).getTime();
  const end = start + 3 * 3600_000;
  it.each([
    [1000, 1_000_000],
    [1_700_000_000_000, 1_700_000_000_000],
    ["1700000000", 1_700_000_000_000],
    ["2026-01-05 10:30:00", new Date(2026, 0, 5, 10, 30, 0).getTime()],
    ["soon", null],
  ])("programme time %s", (value, ms) => expect(programTimeMs(value)).toBe(ms));

  it("scales at 4 px a minute with the channel column by grid width, marks from the next half hour", () => {
    const narrow = gridScale(start, end, 800);
    expect(narrow.channelColumn).toBe(200);
    expect(narrow.timelineWidth).toBe(720);
    const wide = gridScale(start, end, 2000);
    expect(wide.channelColumn).toBe(320);
    expect(wide.timelineWidth).toBe(1680);
    const marks = halfHourMarks(narrow);
    expect(marks[0]).toBe(new Date(2026, 0, 5, 10, 30).getTime());
    expect(marks.at(-1)).toBe(new Date(2026, 0, 5, 13, 0).getTime());
  });

  it("draws a programme without end 30 minutes long, marks the current one, skips one outside", () => {
    const scale = gridScale(start, end, 800);
    const at = start + 60 * 60_000;
    const cell = gridCell(scale, { title: "Open end", start: at / 1000, end: null }, at + 60_000);
    expect(cell).toEqual({ left: 240, width: 120, current: true, text: "Open end" });
    const timed = gridCell(scale, { title: "Show", start: "2026-01-05 10:00:00", end: "2026-01-05 10:10:00" }, at);
    expect(timed).toEqual({ left: 0, width: 24, current: false, text: "Show · 10:00–10:10" });
    expect(gridCell(scale, { title: "Old", start: (start - 7200_000) / 1000, end: (start - 3600_000) / 1000 }, at)).toBeNull();
  });
});
