// The early lookup over the page's real bridge, with a fake native side that answers
// sources_resolve the way native does: one "sources-resolve-progress" event per finished group
// (groups and items in native's text form, every key present), then the last event. The same
// add-on installed twice gives two groups under one label, whose items native keeps apart by
// their ids ("addon:Torrentio:…" and "addon:Torrentio_2:…"): every item is offered, and the
// lookup tries them in the order they came.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetSessionForTests, setSession } from "../../shared/session";
import { FakeBridge } from "../../shared/testing/fakeBridge";
import { EarlyLookup, NO_PLAYABLE, type LookupState } from "./earlyLookup";
import type { QueueEntry, SourceItem } from "./sourceRules";

const flush = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

/** One item in native's text form: a direct link, or a torrent when `hash` is given. */
function nativeItem(key: string, position: number, link: { url?: string; hash?: string }) {
  return {
    id: `addon:${key}:${position}`,
    name: "Torrentio",
    title: `Film 1080p ${key} ${position}`,
    description: null,
    playUrl: link.url ?? null,
    candidates: [],
    infoHash: link.hash ?? null,
    fileIdx: null,
    fileName: null,
    sizeBytes: null,
    headers: {},
    playable: link.url !== undefined,
    needsDebrid: link.url === undefined,
    trackers: [],
    externalUrl: null,
    provider: "Torrentio",
  };
}

/** The two packages' groups, both labelled "Torrentio", two items each. */
function twoPackages(link: (key: string, position: number) => { url?: string; hash?: string }) {
  return ["Torrentio", "Torrentio_2"].map((key) => ({
    kind: "ADDON",
    label: "Torrentio",
    items: [0, 1].map((position) => nativeItem(key, position, link(key, position))),
    error: null,
  }));
}

let native: FakeBridge;

/** Native's answer to sources_resolve: each group as an event, the last event, then the answer. */
function answerWith(groups: unknown[]) {
  native.on("sources_resolve", ({ request }) => {
    const requestId = (request as { requestId: string }).requestId;
    queueMicrotask(() => {
      for (const group of groups) native.emit("sources-resolve-progress", { requestId, group, done: false, message: null });
      native.emit("sources-resolve-progress", { requestId, group: null, done: true, message: null });
    });
    return { groups, message: null };
  });
}

beforeEach(() => {
  native = new FakeBridge()
    .on("prefs_get", () => null)
    .on("playback_last_link_get", () => null);
  vi.stubGlobal("__BRIVANTA__", native);
  setSession({ signedIn: true, sessionKind: "account", displayName: "A", profileId: "p1", isKidProfile: false, source: "cloud" });
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetSessionForTests();
});

function lookup(autoPlay: (item: SourceItem, queue: QueueEntry[]) => Promise<void>) {
  let state: LookupState | null = null;
  const early = new EarlyLookup(
    { type: "movie", tmdb: "7", imdb: "tt7", title: "Film", year: 2020, season: 1, episode: 1 },
    autoPlay,
    (s) => (state = s),
  );
  return { early, state: () => state as LookupState | null };
}

describe("an early lookup over two packages that share a label", () => {
  it("offers every direct item and hands the player all of them in the order they came", async () => {
    const groups = twoPackages((key, position) => ({ url: `http://${key}.example/${position}.mp4` }));
    answerWith(groups);
    const played: SourceItem[] = [];
    const queues: QueueEntry[][] = [];
    const l = lookup(async (item, queue) => {
      played.push(item);
      queues.push(queue);
    });
    await l.early.start();
    await flush();
    const ids = ["addon:Torrentio:0", "addon:Torrentio:1", "addon:Torrentio_2:0", "addon:Torrentio_2:1"];
    expect(l.state()?.sources.map((s) => s.id)).toEqual(ids);
    expect(played.map((i) => i.url)).toEqual(["http://Torrentio.example/0.mp4"]);
    expect(queues[0].map((q) => [q.id, q.url])).toEqual(ids.map((id, at) => [id, groups[at >> 1].items[at & 1].playUrl]));
    l.early.leave();
  });

  it("resolves every torrent through debrid, one after another in the order they came", async () => {
    const hashes: Record<string, string> = {};
    answerWith(
      twoPackages((key, position) => {
        const hash = `${key === "Torrentio" ? "a" : "b"}${position}`.padEnd(40, "0");
        hashes[`${key}:${position}`] = hash;
        return { hash };
      }),
    );
    native.on("debrid_resolve", () => {
      throw "Torbox timed out waiting for files (state=queued, files=0)";
    });
    const l = lookup(async () => undefined);
    await l.early.start();
    await flush();
    expect(l.state()?.sources).toHaveLength(4);
    const asked = native.callsOf("debrid_resolve").map((c) => (c.args?.request as { infoHash: string }).infoHash);
    expect(asked).toEqual([hashes["Torrentio:0"], hashes["Torrentio:1"], hashes["Torrentio_2:0"], hashes["Torrentio_2:1"]]);
    expect(l.state()).toMatchObject({ status: "empty", message: NO_PLAYABLE });
    l.early.leave();
  });
});
