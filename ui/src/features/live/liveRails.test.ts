import { describe, expect, it } from "vitest";
import { adultFilterOf, type LiveChannel } from "./channelList";
import { emptyView, type LiveView } from "./liveOrgStore";
import {
  buildLiveRails,
  channelLink,
  channelVisible,
  searchChannels,
  toggleFavoriteChannel,
  toggleHiddenChannel,
} from "./liveRails";

const channel = (id: string, extra: Partial<LiveChannel> = {}): LiveChannel => ({
  id,
  name: id,
  streamId: null,
  url: `http://127.0.0.1/${id}`,
  ...extra,
});

const view = (members: Partial<LiveView>): LiveView => ({ ...emptyView(), ...members });
const adults = adultFilterOf(false, true);

describe("channel visibility", () => {
  it.each([
    ["hidden by id", channel("a"), view({ hiddenChannelIds: ["a"] }), adults, false],
    ["in a hidden category", channel("a", { group: "News" }), view({ hiddenCategories: ["News"] }), adults, false],
    ["an adult group with hideAdult", channel("a", { group: "XXX" }), view({}), adults, false],
    ["an adult group with hideAdult false", channel("a", { group: "XXX" }), view({}), adultFilterOf(false, false), true],
    ["an adult programme tests only for kids", channel("a", { nowPlaying: "Erotic hour" }), view({}), adults, true],
    ["an adult programme for a kids profile", channel("a", { nextPlaying: "Erotic hour" }), view({}), adultFilterOf(true, false), false],
  ])("%s", (_, c, v, filter, visible) => {
    expect(channelVisible(c, v, filter)).toBe(visible);
  });
});

describe("home live rails", () => {
  const channels = [
    channel("live:1:1", { group: "News" }),
    channel("live:1:2", { group: "Sport" }),
    channel("live:1:3", { group: "News", name: "XXX News" }),
    ...Array.from({ length: 30 }, (_, i) => channel(`live:1:s${i}`, { group: "Sport" })),
  ];

  it("builds My Channels in saved order and category rails of visible channels, dropping empty ones", () => {
    const v = view({
      favoriteChannelIds: ["live:1:2", "gone", "live:1:3", "live:1:1"],
      favoriteCategories: ["Sport", "Kids", "News"],
    });
    const { mine, categories } = buildLiveRails(channels, v, adults);
    expect(mine).toMatchObject({ id: "playlist:favorite:livetv", title: "My Channels", viewAll: "/live?tab=mine" });
    expect(mine?.channels.map((c) => c.id)).toEqual(["live:1:2", "live:1:1"]);
    expect(categories.map((r) => [r.id, r.title, r.channels.length, r.viewAll])).toEqual([
      ["playlist:category:live:Sport", "Sport", 24, "/live?category=Sport"],
      ["playlist:category:live:News", "News", 1, "/live?category=News"],
    ]);
    expect(categories[0].channels[0].id).toBe("live:1:2");
  });

  it("takes account category ids only when the account lists as many categories as there are favourites", () => {
    const v = view({ favoriteCategories: ["News & Info"] });
    const withNews = [channel("a", { group: "News & Info" })];
    expect(buildLiveRails(withNews, v, adults, ["77"]).categories[0].id).toBe("playlist:category:live:77");
    expect(buildLiveRails(withNews, v, adults, ["77", "78"]).categories[0].id).toBe(
      "playlist:category:live:News%20%26%20Info",
    );
    expect(buildLiveRails(withNews, view({}), adults).mine).toBeNull();
    expect(channelLink(channel("live:1:a b"))).toBe("/live?channel=live%3A1%3Aa%20b");
  });
});

describe("live settings channel list", () => {
  it("finds channels by name or group in lower case, at most 30", () => {
    const list = [
      channel("a", { name: "BBC One", group: "News" }),
      channel("b", { name: "Newsline" }),
      ...Array.from({ length: 40 }, (_, i) => channel(`m${i}`, { group: "Movies" })),
    ];
    expect(searchChannels(list, "  NEWS ").map((c) => c.id)).toEqual(["a", "b"]);
    expect(searchChannels(list, "")).toHaveLength(30);
  });

  it("favourites at the front and hides at the end, and toggles back", () => {
    let v = view({ favoriteChannelIds: ["x"], hiddenChannelIds: ["y"] });
    v = toggleHiddenChannel(toggleFavoriteChannel(v, "z"), "z");
    expect(v).toEqual(view({ favoriteChannelIds: ["z", "x"], hiddenChannelIds: ["y", "z"] }));
    v = toggleHiddenChannel(toggleFavoriteChannel(v, "x"), "y");
    expect(v).toEqual(view({ favoriteChannelIds: ["z"], hiddenChannelIds: ["z"] }));
  });
});
