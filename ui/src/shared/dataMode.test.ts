import { describe, expect, it } from "vitest";
import { dataMode, sampleEpgGrid, sampleHomeRows, sampleItem, sampleSourceGroup, setDataMode, sampleChannels } from "./dataMode";

describe("data mode and the sample catalogue", () => {
  it("starts on api and switches between the two modes only", () => {
    expect(dataMode()).toBe("api");
    setDataMode("mock");
    expect(dataMode()).toBe("mock");
    setDataMode("other" as never);
    expect(dataMode()).toBe("api");
  });

  it("has seven rows numbered from their starts", () => {
    const rows = sampleHomeRows();
    expect(rows.map((r) => [r.id, r.title, r.items.length, r.items[0].id])).toEqual([
      ["system:continue_watching", "Continue Watching", 8, "series-11"],
      ["provider:trending_movie", "Trending Movies", 10, "movie-1"],
      ["provider:trending_tv", "Hot TV Shows", 10, "series-41"],
      ["provider:now_playing", "In Theaters", 8, "movie-21"],
      ["provider:airing_today", "New Episodes", 8, "series-51"],
      ["provider:top_rated_movie", "Hall of Fame", 8, "movie-31"],
      ["provider:top_rated_tv", "Best of TV", 8, "series-61"],
    ]);
    expect(rows[1].items[9].id).toBe("movie-10");
    expect(sampleItem(9, "series")).toMatchObject({ title: "Spike Show 9", year: 2020, poster: "/sample/poster-2.png" });
    expect(sampleItem(8, "movie").poster).toBe("/sample/poster-1.png");
  });

  it("gives three playable sources, eight channels and an empty guide window", () => {
    const group = sampleSourceGroup("movie-1");
    expect(group).toMatchObject({ kind: "ADDON", label: "Mock" });
    expect(group.items.map((i) => [i.id, i.quality, i.provider, i.playable])).toEqual([
      ["movie-1-src-1", "1080p", "Spike CDN", true],
      ["movie-1-src-2", "adaptive", "Mux", true],
      ["movie-1-src-3", "720p", "Negative test", true],
    ]);
    const channels = sampleChannels();
    expect(channels.map((c) => c.id)).toEqual(["ch-1", "ch-2", "ch-3", "ch-4", "ch-5", "ch-6", "ch-7", "ch-8"]);
    expect(new Set(channels.map((c) => c.group))).toEqual(new Set(["Test", "News"]));
    expect(sampleEpgGrid(["ch-1"], 10_000)).toEqual({
      rows: [{ channelId: "ch-1", programs: [], now: null, next: null, available: false }],
      windowStart: 8200,
      windowEnd: 19_000,
      partial: true,
      message: "No EPG in mock mode",
    });
  });
});
