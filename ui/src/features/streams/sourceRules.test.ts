import { describe, expect, it } from "vitest";
import {
  automaticChoice,
  filterMatches,
  playableDescriptor,
  qualityText,
  rankSources,
  requestHeaders,
  rulesFingerprint,
  rulesOf,
  sourceQueue,
  type SourceItem,
} from "./sourceRules";

function item(id: string, over: Partial<SourceItem> = {}): SourceItem {
  return {
    id, name: id, title: "", quality: "", url: `http://h/${id}.mkv`, provider: "p", playable: true, needsDebrid: false,
    infoHash: null, fileIdx: null, fileName: null, trackers: [], headers: {}, externalUrl: null, lane: "addon", ...over,
  };
}

describe("source filters", () => {
  it.each([
    ["4k", "movie 2160p", true],
    ["dv", "movie dv hdr", true],
    ["dv", "movie dvdrip", false],
    ["h264", "x264 web", true],
    ["h264", "h.264", true],
    ["h265", "hevc 10bit", true],
    ["dd", "e-ac-3 5.1", true],
    ["dd", "ac3", true],
    ["dts", "dts 5.1", true],
    ["dts", "dts-hd ma", false],
    ["dtshd", "dts-hd ma", true],
    ["truehd", "true-hd atmos", true],
    ["aac", "aac2.0", false],
    ["remux", "bd remux", true],
  ])("%s against %j is %s", (id, text, expected) => {
    expect(filterMatches(id, text)).toBe(expected);
  });
});

describe("source ranking", () => {
  it("drops an unmatched add-on stream but keeps a playlist stream first", () => {
    const rules = rulesOf({ filters: ["1080"], removeUnmatched: true });
    const items = [
      item("a720", { title: "Film 720p" }),
      item("a1080", { title: "Film 1080p" }),
      item("pl", { title: "Channel", lane: "playlist" }),
    ];
    expect(rankSources(items, rules, (i) => i.lane).map((i) => i.id)).toEqual(["pl", "a1080"]);
  });

  it("orders by score in best mode and by arrival in manual mode", () => {
    const items = [item("a", { title: "720p" }), item("b", { title: "2160p HEVC" }), item("c", { title: "1080p" })];
    expect(rankSources(items, rulesOf({}), (i) => i.lane).map((i) => i.id)).toEqual(["b", "c", "a"]);
    expect(rankSources(items, rulesOf({ selectionMode: "manual" }), (i) => i.lane).map((i) => i.id)).toEqual(["a", "b", "c"]);
  });

  it("hides add-on streams above the size limit, never playlist links", () => {
    const big = 5 * 1024 ** 3;
    const items = [item("a", { sizeBytes: big }), item("p", { sizeBytes: big, lane: "playlist" })];
    expect(rankSources(items, rulesOf({ maxFileSizeMb: 4096 }), (i) => i.lane).map((i) => i.id)).toEqual(["p"]);
  });

  it("follows the lane order outside manual mode", () => {
    const items = [item("p", { lane: "playlist" }), item("a", { lane: "addon" })];
    const rules = rulesOf({ gateOrder: ["addon", "playlist"] });
    expect(rankSources(items, rules, (i) => i.lane).map((i) => i.id)).toEqual(["a", "p"]);
    expect(rankSources(items, { ...rules, selectionMode: "manual" }, (i) => i.lane).map((i) => i.id)).toEqual(["p", "a"]);
  });

  it("chooses a link before a magnet, and a magnet only with an infoHash", () => {
    const magnet = item("m", { url: "", playable: false, needsDebrid: true, infoHash: "abc", title: "2160p" });
    const bare = item("n", { url: "", playable: false, needsDebrid: true, infoHash: null });
    expect(automaticChoice([magnet, item("l", { title: "480p" })], rulesOf({}))?.id).toBe("l");
    expect(automaticChoice([bare, magnet], rulesOf({}))?.id).toBe("m");
    expect(automaticChoice([bare], rulesOf({}))).toBeNull();
  });
});

describe("rules fingerprint", () => {
  it("joins the rules in a fixed form and changes with any rule", () => {
    const base = rulesOf({});
    expect(rulesFingerprint(base)).toBe("best||0|0|playlist>addon|");
    expect(rulesFingerprint(rulesOf({ filters: ["HDR", "1080"], maxFileSizeMb: 2048, removeUnmatched: true, preferredQuality: "4K" }))).toBe(
      "best|1080,hdr|2048|1|playlist>addon|4k",
    );
    expect(rulesFingerprint(rulesOf({ selectionMode: "manual", gateOrder: ["addon", "playlist"] }))).toBe("manual||0|0|playlist>addon|");
  });
});

describe("quality text", () => {
  it.each([
    [{ sizeBytes: 1.5 * 1024 ** 3 }, "1.5 GB"],
    [{ sizeBytes: 700 * 1024 ** 2 + 300000 }, "700 MB"],
    [{ playable: true }, "HTTP"],
    [{ needsDebrid: true }, "Debrid"],
    [{}, "—"],
  ])("%j reads %s", (input, text) => {
    expect(qualityText(input)).toBe(text);
  });
});

describe("request headers", () => {
  it("a playlist stream loses connection headers, even its own, and keeps the VLC agent", () => {
    const h = requestHeaders("PLAYLIST", "http://panel.test:8080/live/u/p/1.ts", { Connection: "close", "X-Token": "t", "User-Agent": "mine" });
    expect(h).toEqual({
      "User-Agent": "VLC/3.0.21 LibVLC/3.0.21",
      Accept: "*/*",
      Referer: "http://panel.test:8080",
      Origin: "http://panel.test:8080",
      "X-Token": "t",
    });
  });

  it("a live stream carries the stream headers; an add-on stream its own or the browser agent", () => {
    expect(requestHeaders("LIVE", "http://x.test/a", null)).toMatchObject({ "Accept-Encoding": "identity", Connection: "Keep-Alive", "Icy-MetaData": "1" });
    expect(requestHeaders("ADDON", "http://x.test/a", { Cookie: "c" })).toEqual({ Cookie: "c" });
    expect(Object.keys(requestHeaders("ADDON", "http://x.test/a", null))).toEqual(["User-Agent"]);
  });

  it("kind comes from the provider when not given; live never gets a start position", () => {
    expect(playableDescriptor({ url: "http://x/a", provider: "My Xtream" }).kind).toBe("PLAYLIST");
    expect(playableDescriptor({ url: "http://x/a", provider: "Torrentio" }).kind).toBe("ADDON");
    const live = playableDescriptor({ url: "http://x/a", kind: "LIVE", startPositionSec: 30 });
    expect(live.isLive).toBe(true);
    expect(live.startPositionSec).toBeUndefined();
  });
});

describe("source queue", () => {
  const ids = (items: SourceItem[], rules: object, pick: SourceItem) => sourceQueue(items, rulesOf(rules), pick).map((q) => q.id);
  const fourK = Array.from({ length: 18 }, (_, i) => item(`k${i}`, { title: "Film 2160p" }));
  const hd = item("hd", { title: "Film 1080p" });

  it("keeps at most 16 playable items with a url; format keys only for playlist items with candidates", () => {
    const items = Array.from({ length: 20 }, (_, i) => item(`a${i}`));
    items.unshift(item("pl", { lane: "playlist", candidates: ["http://h/pl.m3u8"] }), item("m", { url: "", playable: false }));
    const queue = sourceQueue(items, rulesOf({}), items[0]);
    expect(queue).toHaveLength(16);
    expect(queue[0]).toMatchObject({ id: "pl", kind: "PLAYLIST", candidates: ["http://h/pl.m3u8"], fmtKey: "pl" });
    expect(queue[1]).not.toHaveProperty("fmtKey");
  });

  it.each<[string, SourceItem[], object, SourceItem, string[]]>([
    ["the pick arrived after 16 others: the first 15 and the pick", [...fourK, hd], { preferredQuality: "1080" }, hd, [...fourK.slice(0, 15).map((i) => i.id), "hd"]],
    [
      "a file over the size limit is left out, a playlist link never",
      [item("big", { sizeBytes: 3 * 1024 ** 3 }), item("small", { sizeBytes: 1024 ** 3 }), item("pl", { lane: "playlist", sizeBytes: 5 * 1024 ** 3 })],
      { maxFileSizeMb: 2048 },
      item("small"),
      ["small", "pl"],
    ],
    ["an unmatched add-on item is left out when the rules remove it", [item("sd", { title: "720p" }), hd], { filters: ["1080"], removeUnmatched: true }, hd, ["hd"]],
  ])("%s", (_, items, rules, pick, expected) => {
    expect(ids(items, rules, pick)).toEqual(expected);
  });
});
