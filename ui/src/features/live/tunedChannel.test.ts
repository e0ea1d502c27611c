import { describe, expect, it, vi } from "vitest";
import type { Lease } from "../../shared/subject";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { PlayerController } from "../player/controller";
import { adultFilterOf, type LiveChannel } from "./channelList";
import { learnTitles, tuneChannel, withLearntTitles } from "./useTunedChannel";

const stores = useNativeStores();

const channel = (id: string, name: string, group?: string): LiveChannel => ({ id, name, streamId: id, url: `http://h/${id}.ts`, group });
const news = channel("live:1:1", "News 24", "News");
const adult = channel("live:1:2", "Night XXX", "Late");

/** A lease that is live as long as `live` says at each look. */
const leaseOf = (live: () => boolean): Lease => ({
  get live() {
    return live();
  },
  guard: (work) => Promise.resolve(work),
  bind: (fn) => fn,
  onLapse: () => () => undefined,
});

function engine() {
  const native = stores().native;
  for (const cmd of ["player_load", "player_stop", "player_set_volume", "player_apply_device_av", "player_apply_subtitle_style",
    "player_surface_set_bounds", "player_surface_hide"]) {
    native.on(cmd, () => null);
  }
  native.on("live_epg", () => ({ now: { title: "Headlines" }, next: null, available: true }));
  const controller = new PlayerController({ fullscreen: async () => false });
  const area = { getBoundingClientRect: () => ({ left: 10, top: 20, width: 200, height: 100 }) } as Element;
  const onNowNext = vi.fn();
  const tune = (c: LiveChannel, live = () => true) =>
    tuneChannel(c, { controller, filter: adultFilterOf(true, true), videoArea: async () => area, lease: leaseOf(live), onNowNext });
  return { native, controller, tune, onNowNext };
}

describe("tuning a live channel", () => {
  it("loads a visible channel after hiding the surface at the area's bounds (at least 320 by 180)", async () => {
    const e = engine();
    expect(await e.tune(news)).toBe("loaded");
    expect(e.native.callsOf("player_surface_set_bounds").map((c) => c.args)).toEqual([{ x: 10, y: 20, width: 320, height: 180, visible: false }]);
    const order = e.native.calls.map((c) => c.cmd).filter((c) => c.startsWith("player_surface") || c === "player_load");
    expect(order).toEqual(["player_surface_set_bounds", "player_surface_hide", "player_load"]);
    expect(e.native.callsOf("player_load").map((c) => c.args?.url)).toEqual([news.url]);
    await vi.waitFor(() => expect(e.onNowNext).toHaveBeenCalledWith("Headlines", null));
  });

  // The guide's answers as live_epg writes them: now and next are left out when there is none.
  it.each([
    { name: "a guide whose listings all ended", epg: { channelId: news.id, available: true }, told: [null, null] },
    { name: "only a next programme", epg: { channelId: news.id, next: { title: "Later" }, available: true }, told: [null, "Later"] },
  ])("$name tells the titles, so an old title learnt before is cleared", async ({ epg, told }) => {
    const e = engine();
    e.native.on("live_epg", () => epg);
    await e.tune(news);
    await vi.waitFor(() => expect(e.onNowNext).toHaveBeenCalledWith(...told));
  });

  it("a channel the adult filter hides is not played, and the channel playing before it stops", async () => {
    const e = engine();
    await e.tune(news);
    expect(e.controller.getState().url).toBe(news.url);
    expect(await e.tune(adult)).toBe("hidden");
    expect(e.native.callsOf("player_load")).toHaveLength(1);
    expect(e.native.callsOf("player_stop")).toHaveLength(1);
    expect(e.native.callsOf("player_surface_hide").length).toBeGreaterThanOrEqual(2);
    expect(e.controller.getState().url).toBeNull();
    expect(e.native.callsOf("live_epg").map((c) => c.args?.channelId)).toEqual([news.id]);
  });

  // A tune is overtaken by a newer one or by the screen being left; checked after each wait,
  // it makes no surface call and no load from then on.
  it.each([
    { endsAfter: 0, surface: [] },
    { endsAfter: 1, surface: ["player_surface_set_bounds"] },
    { endsAfter: 2, surface: ["player_surface_set_bounds", "player_surface_hide"] },
  ])("a tune overtaken after $endsAfter of its steps stops there", async ({ endsAfter, surface }) => {
    const e = engine();
    let asked = 0;
    expect(await e.tune(news, () => ++asked <= endsAfter)).toBe("overtaken");
    expect(e.native.calls.map((c) => c.cmd).filter((c) => c.startsWith("player_surface") || c === "player_load")).toEqual(surface);
  });
});

describe("now and next titles learnt by a tune", () => {
  it("change one entry beside the list and leave the list's channels as they are", () => {
    const list = [{ id: "a", name: "A", streamId: 1, url: "http://h/a" }, { id: "b", name: "B", streamId: 2, url: "http://h/b", nowPlaying: "Old" }];
    const frozen = list.map((c) => ({ ...c }));
    let learnt = learnTitles(new Map(), "b", "Now B", "Next B");
    const before = learnt;
    learnt = learnTitles(learnt, "a", "Now A", "Next A");
    expect(list).toEqual(frozen);
    expect(before.has("a")).toBe(false);
    expect(withLearntTitles(list[1], learnt)).toEqual({ ...list[1], nowPlaying: "Now B", nextPlaying: "Next B" });
    expect(withLearntTitles(list[0], new Map())).toBe(list[0]);
  });

  // An answer replaces both titles: the one it lacks is cleared, the list's own title too.
  it.each([
    { now: null, next: "Next B", shows: { nowPlaying: undefined, nextPlaying: "Next B" } },
    { now: "Now B", next: null, shows: { nowPlaying: "Now B", nextPlaying: undefined } },
  ])("an answer with now $now and next $next shows only what it carries", ({ now, next, shows }) => {
    const channel = { id: "b", name: "B", streamId: 2, url: "http://h/b", nowPlaying: "Old now", nextPlaying: "Old next" };
    const learnt = learnTitles(learnTitles(new Map(), "b", "Earlier now", "Earlier next"), "b", now, next);
    const seen = withLearntTitles(channel, learnt);
    expect({ nowPlaying: seen.nowPlaying, nextPlaying: seen.nextPlaying }).toEqual(shows);
  });
});
