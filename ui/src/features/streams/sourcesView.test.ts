import { describe, expect, it } from "vitest";
import { rulesOf, type SourceItem } from "./sourceRules";
import { chosenItemPath, countsLine, itemStateText, loadMoreText, shownGroups } from "./sourcesView";
import type { StreamItemDto } from "./streams";
import { resumeParams, resumeStartSeconds } from "./playbackStart";

function dto(id: string, over: Partial<StreamItemDto> = {}): StreamItemDto {
  return {
    id, name: id, title: null, description: null, playUrl: `http://h/${id}`, infoHash: null, fileIdx: null, fileName: null,
    sizeBytes: null, playable: true, needsDebrid: false, trackers: [], externalUrl: null, provider: "p", candidates: [], headers: null, ...over,
  };
}

describe("sources screen view", () => {
  it("draws playlist groups first, drops empty groups without error, and counts the items", () => {
    const groups = shownGroups(
      [
        { kind: "ADDON", label: "Torrents", error: null, items: [dto("m", { playUrl: null, playable: false, needsDebrid: true, infoHash: "h" }), dto("a")] },
        { kind: "ADDON", label: "Empty", error: null, items: [] },
        { kind: "ADDON", label: "Broken", error: "timeout", items: [] },
        { kind: "PLAYLIST", label: "Panel", error: null, items: [dto("p")] },
      ],
      rulesOf({}),
    );
    expect(groups.map((g) => [g.label, g.playable, g.total])).toEqual([["Panel", 1, 1], ["Torrents", 1, 2], ["Broken", 0, 0]]);
    expect(countsLine(1, 3, groups)).toBe("Target S1E3 · 2 playable · 1 Debrid · 1 Playlist");
  });

  it.each([
    [{ playable: true, url: "http://x", quality: "HTTP" }, "HTTP · Play"],
    [{ needsDebrid: true, infoHash: "h", quality: "—" }, "Magnet · Resolve Debrid"],
    [{ needsDebrid: true, infoHash: "h", quality: "2.0 GB" }, "2.0 GB · Resolve Debrid"],
    [{ externalUrl: "https://site" }, "Open in browser"],
    [{}, "Unavailable"],
  ])("item %j reads %s", (over, text) => {
    const item = { id: "i", name: "", title: "", quality: "—", url: "", provider: "", playable: false, needsDebrid: false, infoHash: null,
      fileIdx: null, fileName: null, trackers: [], headers: {}, externalUrl: null, lane: "addon", ...over } as SourceItem;
    expect(itemStateText(item)).toBe(text);
  });

  it("a playlist item with candidates carries them and its format key; headers go as JSON", () => {
    const item = { id: "playlist:1:9", name: "Film", title: "", quality: "HTTP", url: "http://panel/movie/9.mkv", provider: "Panel", playable: true,
      needsDebrid: false, infoHash: null, fileIdx: null, fileName: null, trackers: [], headers: { Referer: "r" }, externalUrl: null, lane: "playlist",
      candidates: ["http://panel/movie/9.mp4"] } as SourceItem;
    const path = chosenItemPath({ id: "tmdb:movie:9", record: null, item, kind: "PLAYLIST", season: 1, episode: 1, progress: 50 });
    const q = new URLSearchParams(path.slice("/player?".length));
    expect(q.get("fmtKey")).toBe("playlist:1:9");
    expect(JSON.parse(q.get("candidates") ?? "[]")).toEqual(["http://panel/movie/9.mp4"]);
    expect(JSON.parse(q.get("headers") ?? "{}")).toEqual({ Referer: "r" });
    expect(q.get("resumePct")).toBe("50");
    expect(q.get("title")).toBe("Film");
  });

  it("offers ten more at a time", () => {
    expect(loadMoreText(23)).toBe("Load more · +10 (23 left)");
    expect(loadMoreText(4)).toBe("Load more · +4 (4 left)");
  });
});

describe("resume start", () => {
  it.each([
    [99, 40, 2370],
    [95, 40, 2280],
    [50, 100, 3000],
    [2, 0.1, null],
    [10, null, null],
  ])("percent %s of %s minutes starts at %s", (pct, runtime, start) => {
    expect(resumeStartSeconds(pct, runtime)).toBe(start);
  });

  it("only resumable progress gives resume parameters", () => {
    expect(resumeParams(95, 40)).toEqual({});
    expect(resumeParams(1, 40)).toEqual({});
    expect(resumeParams(33.6, 60)).toEqual({ resumePct: "34", start: "1209" });
  });
});
