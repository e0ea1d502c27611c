import { afterEach, describe, expect, it, vi } from "vitest";
import { setDataMode } from "../../shared/dataMode";
import { adultFilterOf, adultFilterOfList, channelListOf, hiddenByAdultFilter, loadChannelList, looksAdult, sourceLine, type LiveChannel } from "./channelList";
import type { LiveChannelsResult } from "./live";

const dto = (over: Record<string, unknown> = {}) => ({
  id: "live:7:1", name: "One", streamId: 1, logo: null, url: "http://h/1.ts", candidates: [], epgChannelId: null,
  group: null, categoryId: null, nowPlaying: null, nextPlaying: null, ...over,
});

const answer = (over: Partial<LiveChannelsResult> = {}): LiveChannelsResult => ({
  channels: [], groups: [], source: "primary:Home", partial: false, message: null, importing: false, ...over,
});

afterEach(() => setDataMode("api"));

describe("channel list", () => {
  it("keeps only the optional members that carry a value, and takes the groups from the channels when the answer has none", () => {
    const list = channelListOf(
      answer({
        channels: [
          dto({ id: "live:7:2", group: "News", logo: "http://l/2.png", candidates: ["http://h/2.m3u8", ""], nowPlaying: "Headlines" }),
          dto({ group: "Film" }),
          dto({ id: "live:7:3", group: "News", nextPlaying: "" }),
          dto({ id: "live:7:4", logo: "  " }),
        ] as LiveChannelsResult["channels"],
      }),
    );
    expect(list.channels[0]).toEqual({
      id: "live:7:2", name: "One", streamId: 1, url: "http://h/1.ts", logo: "http://l/2.png", candidates: ["http://h/2.m3u8"], group: "News", nowPlaying: "Headlines",
    });
    expect(list.channels[3]).toEqual({ id: "live:7:4", name: "One", streamId: 1, url: "http://h/1.ts" });
    expect(list.groups).toEqual(["Film", "News"]);
    expect(list.noPrimary).toBe(false);
    expect(channelListOf(answer({ channels: [dto({ group: "B" })] as LiveChannelsResult["channels"], groups: ["Z", "A"] })).groups).toEqual(["Z", "A"]);
  });

  it("marks the account without a Primary playlist and keeps its message", () => {
    const list = channelListOf(answer({ source: "no-primary", message: "No Primary Live TV playlist on this account." }));
    expect(list).toMatchObject({ noPrimary: true, message: "No Primary Live TV playlist on this account.", channels: [] });
  });

  it("reads an answer object once: the same answer again gives the same list, another answer its own", async () => {
    const given = answer({ channels: [dto({ group: "News" })] as LiveChannelsResult["channels"] });
    const first = channelListOf(given);
    expect(channelListOf(given)).toBe(first);
    expect((await loadChannelList(() => Promise.resolve(given))).channels).toBe(first.channels);
    const other = channelListOf({ ...given });
    expect(other).not.toBe(first);
    expect(other).toEqual(first);
  });

  it("reads a new answer in a later task than the one it arrived in, and a known one at once", async () => {
    const given = answer({ channels: [dto({ id: "live:7:9" })] as LiveChannelsResult["channels"] });
    let taskRan = false;
    setTimeout(() => (taskRan = true), 0);
    const first = await loadChannelList(() => Promise.resolve(given));
    expect(taskRan).toBe(true);
    taskRan = false;
    setTimeout(() => (taskRan = true), 0);
    expect(await loadChannelList(() => Promise.resolve(given))).toBe(first);
    expect(taskRan).toBe(false);
  });

  it("answers a failed lookup as the error form with the failure's text", async () => {
    expect(await loadChannelList(() => Promise.reject("HTTP 502: bad gateway"))).toEqual({
      channels: [], groups: [], source: "error", partial: true, message: "HTTP 502: bad gateway", noPrimary: false,
    });
  });

  it("sends nothing in the mock data mode and answers the sample channels", async () => {
    setDataMode("mock");
    const fetch = vi.fn(() => Promise.resolve(answer()));
    const list = await loadChannelList(fetch);
    expect(fetch).not.toHaveBeenCalled();
    expect(list).toMatchObject({ source: "mock", partial: false, groups: ["News", "Test"] });
    expect(list.channels).toHaveLength(8);
  });

  it.each([
    ["primary:Home TV", "Primary · Home TV"],
    ["cache:Home TV", "Primary"],
    ["mock", "Primary"],
  ])("source %s reads %s", (source, line) => expect(sourceLine(source)).toBe(line));
});

describe("adult test", () => {
  it.each([
    ["Movies 18+", true],
    ["+18 Nights", true],
    ["Club 21+", true],
    ["XXX Gold", true],
    ["adult-swim", true],
    ["Erotik TV", true],
    ["Pornography Today", false],
    ["Adultery Drama", false],
    ["Kids 4+", false],
    ["x_porn_x", true],
    ["Ünïadult", true],
    ["porn2 Show", false],
    ["2xxx", false],
    [null, false],
  ])("%s looks adult: %s", (text, adult) => {
    expect(looksAdult(text)).toBe(adult);
  });
});

describe("the adult filter of a whole list", () => {
  const ch = (name: string, group?: string, nowPlaying?: string, nextPlaying?: string): LiveChannel => ({
    id: name, name, streamId: 1, url: "http://h/1.ts", ...(group ? { group } : {}), ...(nowPlaying ? { nowPlaying } : {}), ...(nextPlaying ? { nextPlaying } : {}),
  });
  const list = [
    ch("News"), ch("Hot 18+"), ch("Film", "XXX Movies"), ch("Film 2", "XXX Movies"), ch("Late", "Movies", "Softcore hour"),
    ch("Early", "Movies", undefined, "Porn night"), ch("Kids", "Movies"), ch("Adult swim", "Cartoons"),
  ];
  it.each([
    ["on for an adult profile", adultFilterOf(false, true)],
    ["on for a kids profile", adultFilterOf(true, false)],
    ["off", adultFilterOf(false, false)],
  ])("hides what the one-channel test hides when %s", (_name, filter) => {
    const adult = adultFilterOfList(filter);
    expect(list.map((c) => adult(c))).toEqual(list.map((c) => hiddenByAdultFilter(c, filter)));
  });
});
