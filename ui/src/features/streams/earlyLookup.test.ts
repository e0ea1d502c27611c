import { describe, expect, it, vi } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import { EarlyLookup, NO_PLAYABLE, type AutoPlay, type LookupDeps, type LookupState, type ProgressEvent } from "./earlyLookup";
import { rulesOf, type QueueEntry, type SourceItem } from "./sourceRules";
import type { DebridResolveResult, LastLinkDto, StreamItemDto } from "./streams";

const flush = () => new Promise((r) => setTimeout(r, 0));

function dto(id: string, over: Partial<StreamItemDto> = {}): StreamItemDto {
  return {
    id, name: id, title: null, description: null, playUrl: `http://h/${id}.mp4`, infoHash: null, fileIdx: null, fileName: null,
    sizeBytes: null, playable: true, needsDebrid: false, trackers: [], externalUrl: null, provider: "addon", candidates: [], headers: null, ...over,
  };
}

function harness(over: Partial<LookupDeps> = {}, autoPlay: AutoPlay = async () => {}) {
  let handler: ((e: ProgressEvent) => void) | null = null;
  const played: SourceItem[] = [];
  const queues: QueueEntry[][] = [];
  const states: LookupState[] = [];
  const deps: LookupDeps = {
    listen: (h) => {
      handler = h;
      return () => (handler = null);
    },
    rules: async () => rulesOf({}),
    lastLink: async () => null,
    resolve: async () => ({ groups: [], message: null }),
    debrid: vi.fn(async () => {
      throw "not cached";
    }),
    requestId: () => "req-1",
    ...over,
  };
  const lookup = new EarlyLookup(
    { type: "tv", tmdb: "1", imdb: null, title: "Show", year: 2020, season: 1, episode: 2 },
    async (item, queue) => {
      played.push(item);
      queues.push(queue);
      await autoPlay(item, queue);
    },
    (s) => states.push(s),
    deps,
  );
  const emit = (e: Partial<ProgressEvent>) => handler?.({ requestId: "req-1", group: null, done: false, message: null, ...e });
  return { lookup, played, queues, states, emit, deps };
}

describe("early source lookup", () => {
  it("plays the last link at once and never starts another stream for later groups", async () => {
    const h = harness({ lastLink: async () => ({ url: "http://h/last.mp4", lane: "playlist", provider: null, title: null, id: null, candidates: [], headers: null }) });
    await h.lookup.start();
    expect(h.played.map((i) => [i.id, i.lane, i.name])).toEqual([["last:playlist", "playlist", "Last link"]]);
    h.emit({ group: { kind: "ADDON", label: "A", items: [dto("x")], error: null }, done: true });
    await flush();
    expect(h.played).toHaveLength(1);
    expect(h.lookup.getState().sources.map((s) => s.id)).toEqual(["last:playlist", "x"]);
    expect(h.lookup.getState().status).toBe("playing");
  });

  it("counts only events of its own request", async () => {
    const h = harness();
    await h.lookup.start();
    h.emit({ requestId: "other", group: { kind: "ADDON", label: "A", items: [dto("x")], error: null } });
    await flush();
    expect(h.played).toHaveLength(0);
    h.emit({ group: { kind: "ADDON", label: "A", items: [dto("y")], error: null } });
    await flush();
    expect(h.played.map((i) => i.id)).toEqual(["y"]);
  });

  it("passes the torrent's file index and name to debrid, tries the next magnet, and ends empty", async () => {
    const h = harness();
    await h.lookup.start();
    const magnet = (id: string, idx: number, name: string) =>
      dto(id, { playUrl: null, playable: false, needsDebrid: true, infoHash: `hash-${id}`, fileIdx: idx, fileName: name, title: `${id} 1080p` });
    h.emit({ group: { kind: "ADDON", label: "T", items: [magnet("m1", 3, "S01E02.mkv"), magnet("m2", 0, "ep2.mkv")], error: null } });
    await flush();
    await flush();
    h.emit({ done: true });
    await flush();
    await flush();
    const calls = (h.deps.debrid as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[0]);
    expect(calls).toEqual([
      { infoHash: "hash-m1", fileIdx: 3, fileName: "S01E02.mkv", title: "m1 1080p", trackers: [] },
      { infoHash: "hash-m2", fileIdx: 0, fileName: "ep2.mkv", title: "m2 1080p", trackers: [] },
    ]);
    expect(h.lookup.getState()).toMatchObject({ status: "empty", message: NO_PLAYABLE });
  });

  it("plays a resolved magnet", async () => {
    const h = harness({
      debrid: async () => ({ playUrl: "http://cdn/file.mkv", resolver: "rd", fileName: null, torrentId: null, fileId: null, cached: true }),
    });
    await h.lookup.start();
    h.emit({ group: { kind: "ADDON", label: "T", items: [dto("m", { playUrl: null, playable: false, needsDebrid: true, infoHash: "h" })], error: null } });
    await flush();
    await flush();
    expect(h.played.map((i) => [i.url, i.quality])).toEqual([["http://cdn/file.mkv", "Debrid"]]);
  });

  it("a final event with a message while nothing plays is an error; a failed lookup too", async () => {
    const h = harness();
    await h.lookup.start();
    h.emit({ done: true, message: "No add-ons" });
    expect(h.lookup.getState()).toMatchObject({ status: "error", message: "No add-ons" });

    const f = harness({ resolve: async () => { throw "Not signed in"; } });
    await f.lookup.start();
    expect(f.lookup.getState()).toMatchObject({ status: "error", message: "Not signed in" });
  });

  it("drops everything after the screen has left", async () => {
    const h = harness();
    await h.lookup.start();
    h.lookup.leave();
    h.emit({ group: { kind: "ADDON", label: "A", items: [dto("x")], error: null } });
    await flush();
    expect(h.played).toHaveLength(0);
  });

  it("sends the rules fingerprint with the last-link read", async () => {
    const lastLink = vi.fn(async () => null);
    const h = harness({ lastLink, rules: async () => rulesOf({ filters: ["hdr"] }) });
    await h.lookup.start();
    expect(lastLink).toHaveBeenCalledWith({ type: "tv", tmdb: "1", imdb: null, season: 1, episode: 2, fingerprint: "best|hdr|0|0|playlist>addon|" });
  });

  it("hands the player the pick and only the items the rules kept, in arrival order", async () => {
    const big = dto("big", { title: "Film 1080p", sizeBytes: 3 * 1024 ** 3 });
    const fourK = Array.from({ length: 17 }, (_, i) => dto(`k${i}`, { title: "Film 2160p" }));
    const hd = dto("hd", { title: "Film 1080p", sizeBytes: 1024 ** 3 });
    const h = harness({ rules: async () => rulesOf({ preferredQuality: "1080", maxFileSizeMb: 2048 }) });
    await h.lookup.start();
    h.emit({ group: { kind: "ADDON", label: "A", items: [big, ...fourK, hd], error: null }, done: true });
    await flush();
    expect(h.played.map((i) => i.id)).toEqual(["hd"]);
    expect(h.queues[0].map((q) => q.id)).toEqual([...fourK.slice(0, 15).map((d) => d.id), "hd"]);
  });

  it.each([
    ["with the final event", [{ group: { kind: "ADDON", label: "A", items: [dto("x")], error: null }, done: true }]],
    ["before the final event", [{ group: { kind: "ADDON", label: "A", items: [dto("x")], error: null } }, { done: true }]],
  ])("an auto-play that fails %s keeps its failure text", async (_, events) => {
    const h = harness({}, async () => {
      throw "Playback failed to start";
    });
    await h.lookup.start();
    for (const e of events) {
      h.emit(e as Partial<ProgressEvent>);
      await flush();
    }
    expect(h.lookup.getState()).toMatchObject({ status: "error", message: "Playback failed to start" });
  });

  it("a torrent resolved after the last link started playback joins the list but does not play", async () => {
    const last = deferred<LastLinkDto | null>();
    const link = deferred<DebridResolveResult>();
    const h = harness({ lastLink: () => last.promise, debrid: () => link.promise });
    const started = h.lookup.start();
    await flush();
    h.emit({ group: { kind: "ADDON", label: "T", items: [dto("m", { playUrl: null, playable: false, needsDebrid: true, infoHash: "h" })], error: null } });
    await flush();
    last.resolve({ url: "http://h/last.mp4", lane: "addon", provider: null, title: null, id: null, candidates: [], headers: null });
    await started;
    link.resolve({ playUrl: "http://cdn/m.mkv", resolver: "rd", fileName: null, torrentId: null, fileId: null, cached: true });
    await flush();
    expect(h.played.map((i) => i.url)).toEqual(["http://h/last.mp4"]);
    expect(h.lookup.getState().sources.map((i) => i.url)).toEqual(["http://cdn/m.mkv", "http://h/last.mp4"]);
  });
});
