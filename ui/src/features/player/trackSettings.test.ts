import { describe, expect, it } from "vitest";
import { prefsKeys } from "../../shared/prefs";
import { setSession } from "../../shared/session";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { playableDescriptor } from "../streams/sourceRules";
import { PlayerController } from "./controller";
import { Subject } from "../../shared/subject";
import { fakeEngine, track } from "./fakeEngine";

const stores = useNativeStores();
const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

const subtitleKey = (profile: string) => prefsKeys.profileDevice(profile, "subtitle");
const record = (profile: string) => stores().prefs.get(subtitleKey(profile)) as Record<string, unknown> | undefined;
const useProfile = (profileId: string) =>
  setSession({ signedIn: true, sessionKind: "account", displayName: profileId, profileId, isKidProfile: false, source: "cloud" });

const english = track(3, "subtitle", "eng");
const french = track(4, "subtitle", "fra");
const german = track(5, "subtitle", "deu");

/** The engine and a controller started under profile p1. */
async function started(records: Record<string, Record<string, unknown>>) {
  for (const [profile, r] of Object.entries(records)) stores().prefs.set(subtitleKey(profile), { v: 1, audioLangMigrated: true, ...r });
  useProfile("p1");
  const engine = fakeEngine(stores().native);
  const controller = new PlayerController({ fullscreen: async () => false });
  await controller.init();
  /** Plays a stream whose tracks arrive; answers the subtitle track the controller selected. */
  const plays = async (load: () => Promise<void>) => {
    const before = stores().native.callsOf("player_set_subtitle_track").length;
    await load();
    engine.plays(1, 100, [track(1, "audio", "eng", { selected: true }), english, french, german]);
    await flush();
    return stores().native.callsOf("player_set_subtitle_track").slice(before).map((c) => c.args?.id);
  };
  const film = () => {
    controller.setTitleContext("tt1", null, "movie");
    return controller.loadPlayable(playableDescriptor({ url: "http://h/film.mp4" }));
  };
  return { engine, controller, plays, film };
}

describe("track settings follow the profile", () => {
  it("another profile's subtitle language applies once it is in use, and a pick is written to it alone", async () => {
    const p = await started({ p1: { preferredLang: "eng", style: { sizePercent: 80 } }, p2: { preferredLang: "fra", style: { sizePercent: 150 } } });
    useProfile("p2");
    await flush();
    expect(await p.plays(() => p.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" })))).toEqual([french.id]);
    await p.controller.setSubtitleTrack(german.id);
    expect(record("p2")).toMatchObject({ preferredLang: "deu", style: { sizePercent: 150 } });
    expect(record("p1")).toMatchObject({ preferredLang: "eng", style: { sizePercent: 80 } });
  });

  it("a pick made while the new profile's record is still read goes to the profile its lists came from", async () => {
    const p = await started({ p1: { preferredLang: "eng", style: { sizePercent: 80 } }, p2: { preferredLang: "fra", style: { sizePercent: 150 } } });
    const p2Read = deferred<unknown>();
    const prefs = stores().prefs;
    stores().native.on("prefs_get", ({ key }) => (key === subtitleKey("p2") ? p2Read.promise : prefs.get(String(key)) ?? null));
    await p.plays(() => p.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" })));
    useProfile("p2");
    void p.controller.setSubtitleTrack(german.id);
    await flush();
    expect(record("p1")).toMatchObject({ preferredLang: "deu", style: { sizePercent: 80 } });
    expect(record("p2")).toMatchObject({ preferredLang: "fra", style: { sizePercent: 150 } });
  });
});

describe("a profile whose subtitle record cannot be read", () => {
  it("plays with the defaults, and a pick there is written to its own record, not the profile's before", async () => {
    const p = await started({ p1: { preferredLang: "eng", style: { sizePercent: 80 } } });
    const prefs = stores().prefs;
    // The first read fails; the file is whole again by the time the pick is written.
    let unreadable = true;
    stores().native.on("prefs_get", ({ key }) => {
      if (key === subtitleKey("p2") && unreadable) {
        unreadable = false;
        throw "Prefs file is not valid JSON: syntax error while parsing value at line 1, column 3";
      }
      return prefs.get(String(key)) ?? null;
    });
    useProfile("p2");
    await flush();
    expect(await p.plays(() => p.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" })))).toEqual([]);
    await p.controller.setSubtitleTrack(german.id);
    await flush();
    expect(record("p1")).toMatchObject({ preferredLang: "eng", style: { sizePercent: 80 } });
    expect(stores().native.callsOf("prefs_set").filter((c) => c.args?.key === subtitleKey("p1"))).toEqual([]);
    expect(record("p2")).toMatchObject({ preferredLang: "deu" });
  });
});

describe("a pick while the subtitle record cannot be read is kept", () => {
  const broken = "Prefs file is not valid JSON: syntax error while parsing value at line 1, column 3";
  it.each([
    ["a record that stays unreadable is replaced by the defaults with the pick", true, { preferredLang: "deu", alwaysOff: false, loadOnlyPreferred: false }],
    ["a record read at the start keeps what it held when it cannot be read for the pick", false, { preferredLang: "deu", secondaryLang: "eng", loadOnlyPreferred: true }],
  ])("%s", async (_, unreadableFromStart, expected) => {
    const p = await started({ p1: { preferredLang: "eng" }, p2: { preferredLang: "fra", secondaryLang: "eng", loadOnlyPreferred: true } });
    const prefs = stores().prefs;
    let unreadable = unreadableFromStart;
    stores().native.on("prefs_get", ({ key }) => {
      if (key === subtitleKey("p2") && unreadable) throw broken;
      return prefs.get(String(key)) ?? null;
    });
    useProfile("p2");
    await flush();
    await p.plays(() => p.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" })));
    unreadable = true;
    await p.controller.setSubtitleTrack(german.id);
    await flush();
    expect(record("p2")).toMatchObject(expected);
    expect(record("p1")).toMatchObject({ preferredLang: "eng" });
  });
});

describe("a subtitle record not yet given the audio language", () => {
  it("applies its subtitle language although the device record it would copy from cannot be read", async () => {
    const prefs = stores().prefs;
    prefs.set(subtitleKey("p1"), { v: 1, preferredLang: "fra" });
    stores().native.on("prefs_get", ({ key }) => {
      if (key === prefsKeys.device("av")) throw "Prefs file is not valid JSON: syntax error while parsing value at line 1, column 2";
      return prefs.get(String(key)) ?? null;
    });
    const p = await started({});
    expect(await p.plays(() => p.controller.loadPlayable(playableDescriptor({ url: "http://h/a.mp4" })))).toEqual([french.id]);
  });
});

describe("a sound delay is remembered for the audio route", () => {
  const avKey = prefsKeys.device("av");
  it.each([
    ["in the device record", false, { hwdec: "off", audioDelays: [{ route: "hdmi", seconds: 0.3 }, { route: "speakers", seconds: 1.2 }] }],
    ["in the defaults over a device record that cannot be read", true, { hwdec: "auto", audioDelays: [{ route: "speakers", seconds: 1.2 }] }],
  ])("%s", async (_, unreadable, expected) => {
    stores().prefs.set(avKey, { v: 1, hwdec: "off", audioDelays: [{ route: "hdmi", seconds: 0.3 }] });
    const prefs = stores().prefs;
    stores().native.on("prefs_get", ({ key }) => {
      if (key === avKey && unreadable) throw "Prefs file is not valid JSON: syntax error while parsing value at line 1, column 2";
      return prefs.get(String(key)) ?? null;
    });
    const p = await started({ p1: {} });
    await p.controller.setAudioDelay(1.24);
    expect(stores().native.callsOf("player_set_audio_delay").at(-1)?.args).toEqual({ seconds: 1.2 });
    expect(prefs.get(avKey)).toMatchObject(expected);
  });
});

describe("a title's subtitle choice stays with its title", () => {
  it.each([
    ["a live channel", (c: PlayerController) => c.loadPlayable(playableDescriptor({ url: "http://tv/1.ts", kind: "LIVE" }))],
    ["a lab sample", (c: PlayerController) => c.load("http://h/sample.mp4", null, { kind: "ADDON", title: "mp4H264" })],
  ])("after a film, %s plays with the general settings and a pick there keeps the film's choice", async (_, other) => {
    const filmChoice = { key: "imdb:tt1", lang: "deu", off: false };
    const p = await started({ p1: { preferredLang: "eng", seriesChoices: [filmChoice] } });
    expect(await p.plays(p.film)).toEqual([german.id]);
    expect(await p.plays(() => other(p.controller))).toEqual([english.id]);
    await p.controller.setSubtitleTrack(french.id);
    expect(record("p1")).toMatchObject({ preferredLang: "fra", seriesChoices: [filmChoice] });
    // The film, played again, has its own choice.
    expect(await p.plays(p.film)).toEqual([german.id]);
  });
});

describe("an add-on subtitle belongs to the stream of its title", () => {
  const italian = "https://subs.example/it.srt";
  const german = { url: "https://subs.example/de.srt", lang: "de" };
  const tracks = [track(1, "audio", "eng", { selected: true }), english, french];
  /** Plays title `imdb`'s stream with `list` as its add-on subtitles; answers the tracks selected after them. */
  async function title(p: Awaited<ReturnType<typeof started>>, imdb: string, streamTracks: ReturnType<typeof track>[]) {
    p.controller.setTitleContext(imdb, null, "movie");
    await p.controller.loadPlayable(playableDescriptor({ url: `http://h/${imdb}.mp4` }));
    p.engine.plays(1, 100, streamTracks);
    await flush();
  }
  const selectedAfter = async (act: () => unknown) => {
    const before = stores().native.callsOf("player_set_subtitle_track").length;
    await act();
    await flush();
    return stores().native.callsOf("player_set_subtitle_track").slice(before).map((c) => c.args?.id);
  };

  it("a stream that waited for one another title left unanswered does not make the next title's stream fall back", async () => {
    const p = await started({ p1: { preferredLang: "ita", secondaryLang: "eng" } });
    // The first film has no Italian track: it waits for the add-ons, and the user moves on first.
    await title(p, "tt1", tracks);
    await p.controller.stop();
    // The next film has its Italian track selected; its add-ons offer none.
    await title(p, "tt2", [...tracks, track(7, "subtitle", "ita", { selected: true })]);
    const lookup = new Subject();
    expect(await selectedAfter(() => p.controller.preferAddOnSubtitle([german], lookup.lease()))).toEqual([]);
  });

  it("a track the user picks while the stream waits ends the wait: the list that comes later does not replace it", async () => {
    const p = await started({ p1: { preferredLang: "ita", secondaryLang: "eng" } });
    await title(p, "tt1", tracks);
    await p.controller.setSubtitleTrack(french.id);
    const lookup = new Subject();
    expect(await selectedAfter(() => p.controller.preferAddOnSubtitle([german], lookup.lease()))).toEqual([]);
  });

  it("an add answered after the user moved on stores no choice for the next title and keeps its wait", async () => {
    const p = await started({ p1: { preferredLang: "ita", secondaryLang: "eng" } });
    const answer = deferred<null>();
    stores().native.on("player_add_external_subtitle", () => answer.promise);
    const lookup = new Subject();
    await title(p, "tt1", tracks);
    const first = p.controller.preferAddOnSubtitle([{ url: italian, lang: "it" }], lookup.lease());
    await flush();
    // The next film starts while the first one's subtitle still downloads.
    lookup.renew();
    await title(p, "tt2", tracks);
    answer.resolve(null);
    await first;
    await flush();
    const choices = (record("p1")?.seriesChoices ?? []) as { key: string }[];
    expect(choices.map((c) => c.key)).not.toContain("imdb:tt2");
    // The next film still waits for its add-ons, and falls back to English without them.
    expect(await selectedAfter(() => p.controller.preferAddOnSubtitle([german], lookup.lease()))).toEqual([english.id]);
  });

  it("an add refused because another source of the title replaced its stream shows no failure, and the new stream takes the subtitle", async () => {
    const p = await started({ p1: { preferredLang: "ita", secondaryLang: "eng" } });
    const answers: Deferred<null>[] = [];
    stores().native.on("player_add_external_subtitle", () => {
      answers.push(deferred<null>());
      return answers.at(-1)!.promise;
    });
    const lookup = new Subject();
    await title(p, "tt1", tracks);
    let failure: unknown = null;
    const offer = p.controller.preferAddOnSubtitle([{ url: italian, lang: "it" }], lookup.lease()).catch((e: unknown) => {
      failure = e;
    });
    await flush();
    // Another source of the same film loads while the first stream's subtitle downloads; the
    // native side then refuses that add, as it does for a stream replaced meanwhile.
    await p.controller.loadPlayable(playableDescriptor({ url: "http://h/tt1-other.mp4" }));
    answers[0].reject("The stream changed while the subtitle was downloaded");
    await flush();
    p.engine.plays(1, 100, tracks);
    await flush();
    expect(answers).toHaveLength(2);
    answers[1].resolve(null);
    await offer;
    await flush();
    expect(failure).toBeNull();
    expect((record("p1")?.seriesChoices ?? []) as { key: string }[]).toContainEqual(expect.objectContaining({ key: "imdb:tt1" }));
  });
});
