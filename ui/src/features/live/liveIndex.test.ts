import { afterEach, describe, expect, it, vi } from "vitest";
import { adultFilterOf, type LiveChannel } from "./channelList";
import { channelIndexOf, hasChannelIndex, hasSortedOrder, indexChannels, prepareShown, shownChannels, orgSetsOf, sameOr, SORT_AHEAD_MIN, sortAhead, sortedByName } from "./liveIndex";
import { categoryChannels, categoryRows, emptyOrgView, guideList, HIDDEN_VIEW, myChannelCount, UNGROUPED_VIEW, type GuideQuery, type OrgView } from "./liveRules";

const ch = (id: string, name: string, group?: string, nowPlaying?: string): LiveChannel => ({
  id, name, streamId: id, url: `http://h/${id}.ts`, ...(group ? { group } : {}), ...(nowPlaying ? { nowPlaying } : {}),
});
const view = (over: Partial<OrgView> = {}): OrgView => ({ ...emptyOrgView(), ...over });

const channels = [
  ch("e1", "éclair tv", "Food"),
  ch("z1", "Zebra", "Food"),
  ch("a1", "apple", "Food"),
  ch("e2", "Eagle", "Food"),
  ch("n1", "News 24", "News", "Morning Show"),
  ch("u1", "Loose"),
  ch("n2", "BBC World", "News"),
  ch("a2", "Äpfel", "Food"),
  ch("k1", "Kids Club", "Kids"),
];
const index = indexChannels(channels);
const q: GuideQuery = { tab: "guide", addMode: false, category: "Food", search: "", order: "source" };
const ids = (list: readonly LiveChannel[]) => list.map((c) => c.id);

describe("the channel index", () => {
  it("groups in first-seen order, channels in list order, ungrouped apart, and the texts in lower case", () => {
    expect([...index.groups.keys()]).toEqual(["Food", "News", "Kids"]);
    expect(ids(index.groups.get("News")!)).toEqual(["n1", "n2"]);
    expect(ids(index.ungrouped)).toEqual(["u1"]);
    expect(index.byId.get("k1")?.name).toBe("Kids Club");
    expect(index.keys.get(channels[4])).toEqual({ name: "news 24", group: "news", now: "morning show" });
  });

  it("keeps the shown channels and their index with the list: the same inputs give the same objects", () => {
    const list = [...channels, ch("x1", "XXX Nights", "Food"), ch("x2", "Late", "Adult"), ch("x3", "Talk", "News", "Erotic tales")];
    const shown = shownChannels(list, adultFilterOf(false, true));
    expect(ids(shown)).toEqual(["e1", "z1", "a1", "e2", "n1", "u1", "n2", "a2", "k1", "x3"]);
    // A filter of the same settings, read again on the next entry, finds the kept list.
    expect(shownChannels(list, adultFilterOf(false, true))).toBe(shown);
    expect(channelIndexOf(shown)).toBe(channelIndexOf(shown));
    expect(channelIndexOf(shown).byId.get("x3")?.name).toBe("Talk");

    // A kids profile also tests now playing; learnt adult titles take their channels out.
    const kids = shownChannels(list, adultFilterOf(true, true));
    expect(ids(kids)).not.toContain("x3");
    expect(kids).not.toBe(shown);
    const learnt = shownChannels(list, adultFilterOf(true, true), "n1\nk1");
    expect(ids(learnt)).toEqual(["e1", "z1", "a1", "e2", "u1", "n2", "a2"]);
    expect(shownChannels(list, adultFilterOf(true, true), "n1\nk1")).toBe(learnt);
    expect(shownChannels(list, adultFilterOf(true, true))).toBe(kids);

    // Nothing filtered: the list itself. Another list (a new answer) gets its own.
    expect(shownChannels(list, adultFilterOf(false, false))).toBe(list);
    const again = [...list];
    const shownAgain = shownChannels(again, adultFilterOf(false, true));
    expect(shownAgain).not.toBe(shown);
    expect(ids(shownAgain)).toEqual(ids(shown));
    expect(channelIndexOf(shownAgain)).not.toBe(channelIndexOf(shown));
  });

  it("prepares a new list's shown channels and index ahead, so drawing it builds neither", async () => {
    const filters = [adultFilterOf(false, true), adultFilterOf(false, false), adultFilterOf(true, true)];
    for (const filter of filters) {
      const list = [...channels, ch("x1", "XXX Nights", "Food")];
      await prepareShown(list, filter);
      expect(hasChannelIndex(shownChannels(list, filter))).toBe(true);
    }
  });

  it("sorts a group A–Z once, whatever the case and accents, and keeps that order with the group", () => {
    const food = index.groups.get("Food")!;
    const az = sortedByName(food);
    expect(az.map((c) => c.name)).toEqual(["Äpfel", "apple", "Eagle", "éclair tv", "Zebra"]);
    expect(sortedByName(food)).toBe(az);
    // Names equal but for case and accents keep their list order.
    expect(sortedByName([ch("1", "Été"), ch("2", "ete"), ch("3", "ETE")]).map((c) => c.id)).toEqual(["1", "2", "3"]);
  });

  it("keeps the previous list while the texts are the same", () => {
    const held = ["a", "b"];
    expect(sameOr(held, ["a", "b"])).toBe(held);
    const moved = ["b", "a"];
    expect(sameOr(held, moved)).toBe(moved);
  });
});

describe("the guide's list from the index", () => {
  const hidden = view({ hiddenChannelIds: ["z1"], hiddenCategories: ["Kids"], favoriteChannelIds: ["n2", "k1", "z1", "a1"] });
  it.each([
    ["a group in list order", view(), {}, ["e1", "z1", "a1", "e2", "a2"]],
    ["a group A–Z", view(), { order: "az" as const }, ["a2", "a1", "e2", "e1", "z1"]],
    ["a group A–Z without its hidden channel", hidden, { order: "az" as const }, ["a2", "a1", "e2", "e1"]],
    ["the hidden view", hidden, { category: HIDDEN_VIEW }, ["z1", "k1"]],
    ["the ungrouped view", view(), { category: UNGROUPED_VIEW }, ["u1"]],
    ["a hidden category chosen by name", hidden, { category: "Kids" }, ["k1"]],
    ["a hidden category less its hidden channel", view({ hiddenCategories: ["Food"], hiddenChannelIds: ["z1"] }), {}, ["e1", "a1", "e2", "a2"]],
    ["a search on the name, any case", view(), { search: "  APP " }, ["a1"]],
    ["a search on the group", view(), { category: "News", search: "new" }, ["n1", "n2"]],
    ["a search on now playing", view(), { category: "News", search: "morning" }, ["n1"]],
    ["a search with accents", view(), { search: "ÉCL" }, ["e1"]],
    ["My Channels in favourite order without hidden ones", hidden, { tab: "mine" as const }, ["n2", "a1"]],
    ["My Channels A–Z", hidden, { tab: "mine" as const, order: "az" as const }, ["a1", "n2"]],
  ])("%s", (_name, v, over, expected) => {
    expect(ids(guideList(index, orgSetsOf(v), v, { ...q, ...over }))).toEqual(expected);
  });

  it("searches a now-playing title learnt since the list loaded in place of the list's own", () => {
    const learnt = new Map([["n1", "Evening News"], ["n2", "Late Show"]]);
    const search = (text: string) => ids(guideList(index, orgSetsOf(view()), view(), { ...q, category: "News", search: text }, learnt));
    expect(search("late")).toEqual(["n2"]);
    expect(search("morning")).toEqual([]);
  });

  it("searches a group in either order, with learnt titles, as testing each channel's own texts would", () => {
    // 300 channels in two groups, some ids given twice, a few with now playing.
    const many = Array.from({ length: 300 }, (_, i) =>
      ch(i % 50 === 7 ? "dup" : `m${i}`, `${["Nova", "alpha", "Édition", "Zulu"][i % 4]} ${i}`, i % 3 ? "Movies" : "Sport", i % 11 ? undefined : `Match ${i}`),
    );
    const manyIndex = indexChannels(many);
    const hiddenOne = view({ hiddenChannelIds: ["m12", "m13"] });
    const learntFew = new Map([["m22", "Late 1"], ["m44", "Nova special"], ["gone", "x"]]);
    const learntDup = new Map([["dup", "Late dup"]]);
    const learntMany = new Map(Array.from({ length: 100 }, (_, i) => [`m${i * 3}`, `Late ${i}`]));
    const reference = (v: OrgView, query: GuideQuery, learnt: Map<string, string>) => {
      let base = manyIndex.groups.get(query.category!)!;
      if (query.order === "az") base = sortedByName(base);
      const text = query.search.trim().toLowerCase();
      return base.filter(
        (c) =>
          !v.hiddenChannelIds.includes(c.id) &&
          [c.name, c.group ?? "", learnt.get(c.id) ?? c.nowPlaying ?? ""].some((t) => t.toLowerCase().includes(text)),
      );
    };
    for (const v of [view(), hiddenOne])
      for (const order of ["source", "az"] as const)
        for (const search of ["1", "NOVA", "late", "match 2", "édi", "sport"])
          for (const learnt of [new Map<string, string>(), learntFew, learntDup, learntMany]) {
            const query = { ...q, category: "Movies", order, search };
            expect(ids(guideList(manyIndex, orgSetsOf(v), v, query, learnt))).toEqual(ids(reference(v, query, learnt)));
          }
  });

  it("a hidden channel leaves the A–Z list without the group being sorted again", () => {
    const before = guideList(index, orgSetsOf(view()), view(), { ...q, order: "az" });
    const after = guideList(index, orgSetsOf(hidden), hidden, { ...q, order: "az" });
    expect(ids(after)).toEqual(ids(before).filter((id) => id !== "z1"));
    expect(sortedByName(index.groups.get("Food")!)).toBe(sortedByName(index.groups.get("Food")!));
  });
});

describe("the sidebar's rows from the index", () => {
  it.each([
    ["favourites A–Z, the others first-seen", view({ favoriteCategories: ["News"] }), "source", "", { favorites: ["News"], other: ["Food", "Kids"], hidden: [] }],
    ["the others A–Z", view(), "az", "", { favorites: [], other: ["Food", "Kids", "News"], hidden: [] }],
    ["a hidden category apart", view({ hiddenCategories: ["Kids"] }), "source", "", { favorites: [], other: ["Food", "News"], hidden: ["Kids"] }],
    ["a search on a channel name", view(), "source", "zeb", { favorites: [], other: ["Food"], hidden: [] }],
    ["a search on a category name", view(), "source", "KID", { favorites: [], other: ["Kids"], hidden: [] }],
  ])("%s", (_name, v, order, search, expected) => {
    const rows = categoryRows(index, orgSetsOf(v), v, [], order as "source" | "az", search);
    expect({ favorites: rows.favorites.map((r) => r.name), other: rows.other.map((r) => r.name), hidden: rows.hidden.map((r) => r.name) }).toEqual(expected);
  });

  it("counts each category's channels, the ungrouped ones and My Channels", () => {
    const v = view({ favoriteChannelIds: ["n1", "gone", "k1"], hiddenCategories: ["Kids"] });
    const rows = categoryRows(index, orgSetsOf(v), v, [], "source", "");
    expect(rows.other).toEqual([{ name: "Food", count: 5 }, { name: "News", count: 2 }]);
    expect(rows.ungrouped).toBe(1);
    expect(myChannelCount(index, orgSetsOf(v), v)).toBe(1);
  });
});

describe("sorting a category ahead", () => {
  afterEach(() => vi.useRealTimers());
  const long = (n: number) => Array.from({ length: n }, (_, i) => ch(`l${i}`, `Channel ${(i * 7919) % n}`, "Long"));

  it("sorts a long list in a later task, so A–Z then finds the order kept", () => {
    vi.useFakeTimers();
    const list = long(SORT_AHEAD_MIN);
    sortAhead(list);
    expect(hasSortedOrder(list)).toBe(false);
    vi.runAllTimers();
    expect(hasSortedOrder(list)).toBe(true);
    const az = sortedByName(list);
    expect(az.map((c) => c.name).slice(0, 3)).toEqual(["Channel 0", "Channel 1", "Channel 10"]);
  });

  it("does nothing once cancelled, nor for a short list", () => {
    vi.useFakeTimers();
    const list = long(SORT_AHEAD_MIN);
    sortAhead(list)();
    const short = long(SORT_AHEAD_MIN - 1);
    sortAhead(short);
    vi.runAllTimers();
    expect(hasSortedOrder(list)).toBe(false);
    expect(hasSortedOrder(short)).toBe(false);
  });

  it("names the index's own array of a group or the ungrouped view, and none for the hidden view", () => {
    expect(categoryChannels(index, "Food")).toBe(index.groups.get("Food"));
    expect(categoryChannels(index, UNGROUPED_VIEW)).toBe(index.ungrouped);
    expect(categoryChannels(index, HIDDEN_VIEW)).toBeNull();
    expect(categoryChannels(index, null)).toBeNull();
    expect(categoryChannels(index, "Nowhere")).toBeNull();
  });
});
