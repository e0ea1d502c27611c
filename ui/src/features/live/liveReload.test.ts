// @vitest-environment happy-dom
import { act, createElement, useRef } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw } from "../../shared/testing/dom";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { PlayerController } from "../player/controller";
import { adultFilterOf, loadChannelList, type ChannelList } from "./channelList";
import type { LiveChannelsResult } from "./live";
import { liveScreenState, surfaceHeld } from "./liveRules";
import { startChannelListSession } from "./useLiveChannelList";
import { useTunedChannel, type TunedChannel } from "./useTunedChannel";

// The live events have one shell listener for the life of the page, so the file keeps one
// native side; each test answers its commands afresh.
const native = new FakeBridge();
beforeAll(() => {
  vi.stubGlobal("__BRIVANTA__", native);
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterAll(() => vi.unstubAllGlobals());

const channel = (id: string, group: string) => ({ id: `live:7:${id}`, name: `Channel ${id}`, streamId: id, url: `http://h/${id}.ts`, group });
const answer = (...ids: string[]): LiveChannelsResult =>
  ({ channels: ids.map((id) => channel(id, "News")), groups: ["News"], source: "primary:List", partial: false, message: null }) as unknown as LiveChannelsResult;
const settle = async () => {
  for (let i = 0; i < 30; i++) await new Promise((r) => setTimeout(r, 0));
};

// What a test started (a session, a drawn tree) ends after it, passed or not.
const ends: (() => unknown)[] = [];
afterEach(async () => {
  for (const end of ends.splice(0)) await end();
});

let answers: Deferred<LiveChannelsResult>[];
beforeEach(() => {
  answers = [];
  native.calls.length = 0;
  native.on("live_channels", () => {
    const next = deferred<LiveChannelsResult>();
    answers.push(next);
    return next.promise;
  });
  for (const cmd of ["player_load", "player_stop", "player_set_volume", "player_apply_device_av", "player_apply_subtitle_style", "player_surface_set_bounds", "player_surface_hide", "prefs_set"])
    native.on(cmd, () => null);
  native.on("prefs_get", () => null);
  native.on("live_epg", () => ({ now: null, next: null, available: false }));
});

/** A session as the screen runs it, recording what it sets. */
function session() {
  const seen = { list: null as ChannelList | null, loading: false, guideRenewals: 0, firstLoads: 0 };
  const stop = startChannelListSession({
    load: () => loadChannelList(),
    setList: (l) => (seen.list = l),
    setLoading: (l) => (seen.loading = l),
    renewGuide: () => seen.guideRenewals++,
    onFirstLoad: () => seen.firstLoads++,
    listed: () => seen.list?.channels.length ?? 0,
  });
  ends.push(stop);
  const ids = () => seen.list?.channels.map((c) => c.id.split(":")[2]);
  return { seen, stop, ids };
}

describe("the live screen's channel list loads", () => {
  it("a Primary change while a channel plays shows loading with the surface held, and a list without that channel stops it", async () => {
    const s = session();
    answers[0].resolve(answer("1", "2"));
    await settle();
    expect(s.seen).toMatchObject({ loading: false, firstLoads: 1 });
    const controller = new PlayerController({ fullscreen: async () => false });
    // The screen's tuned channel, drawn over the list the session set.
    const seen: { tuned: TunedChannel | null } = { tuned: null };
    function Tuned({ list }: { list: ChannelList | null }) {
      const area = useRef<HTMLDivElement>(null);
      seen.tuned = useTunedChannel({ controller, state: controller.getState(), list, filter: adultFilterOf(false, true), area });
      return createElement("div", { ref: area });
    }
    const drawn = await draw(createElement(Tuned, { list: s.seen.list }));
    ends.push(() => drawn.unmount());
    const playing = s.seen.list!.channels[0];
    await act(() => seen.tuned!.tune(playing));
    expect(controller.getState().url).toBe(playing.url);
    expect(surfaceHeld(liveScreenState(s.seen.list, s.seen.loading), true, false)).toBe(false);

    native.emit("live-primary-changed", { playlistId: 8, reason: "primary" });
    await settle();
    await drawn.redraw(createElement(Tuned, { list: s.seen.list }));
    expect(native.callsOf("live_channels")).toHaveLength(2);
    expect(liveScreenState(s.seen.list, s.seen.loading)).toBe("loading");
    expect(surfaceHeld(liveScreenState(s.seen.list, s.seen.loading), true, false)).toBe(true);
    expect(seen.tuned!.activeId).toBe(playing.id);

    answers[1].resolve(answer("3", "4"));
    await settle();
    expect(s.ids()).toEqual(["3", "4"]);
    expect(s.seen).toMatchObject({ loading: false, firstLoads: 1, guideRenewals: 1 });
    const stopsBefore = native.callsOf("player_stop").length;
    await drawn.redraw(createElement(Tuned, { list: s.seen.list }));
    await settle();
    expect(seen.tuned!.activeId).toBeNull();
    expect(native.callsOf("player_stop").length).toBeGreaterThan(stopsBefore);
    expect(controller.getState().url).toBeNull();
  });

  // Answers of loads in flight together: the first load's list tunes when it is set first,
  // else the list set first tunes in its place; an answer older than the list shown is dropped.
  it.each([
    { order: [0, 1, 2], shown: ["1", "8", "9"] },
    { order: [0, 2, 1], shown: ["1", "9", "9"] },
    { order: [2, 1, 0], shown: ["9", "9", "9"] },
    { order: [1, 0, 2], shown: ["8", "8", "9"] },
  ])("loads answered in the order $order show $shown, one automatic tune, loading until the latest", async ({ order, shown }) => {
    const s = session();
    native.emit("live-primary-changed", { playlistId: 8, reason: "primary" });
    native.emit("live-primary-changed", { playlistId: 9, reason: "primary" });
    await settle();
    const lists = [answer("1"), answer("8"), answer("9")];
    const seen: string[] = [];
    for (const i of order) {
      answers[i].resolve(lists[i]);
      await settle();
      seen.push(s.ids()?.[0] ?? "");
      expect(s.seen.loading).toBe(i !== 2 && seen.at(-1) !== "9");
    }
    expect(seen).toEqual(shown);
    expect(s.seen.firstLoads).toBe(1);
    s.stop();
  });

  it("an import's change and a ready list with channels load nothing; once stopped, nothing loads or is set", async () => {
    const s = session();
    answers[0].resolve(answer("5"));
    await settle();
    native.emit("live-primary-changed", { playlistId: 8, reason: "import" });
    native.emit("live-channels-ready", { playlistId: 8 });
    await settle();
    expect(native.callsOf("live_channels")).toHaveLength(1);
    native.emit("live-primary-changed", { playlistId: 8, reason: "primary" });
    await settle();
    s.stop();
    answers[1].resolve(answer("6"));
    await settle();
    expect(s.ids()).toEqual(["5"]);
    native.emit("live-primary-changed", { playlistId: 8, reason: "primary" });
    await settle();
    expect(native.callsOf("live_channels")).toHaveLength(2);
  });
});
