// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { AppRoutes } from "../../routes/AppRoutes";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { setSession } from "../../shared/session";
import { resetWatchState } from "../browse/watchState";

const stores = useNativeStores();

const season = (n: number, names: string[]) => ({
  seasonNumber: n,
  name: `Season ${n}`,
  episodeCount: names.length,
  poster: null,
  episodes: names.map((name, i) => ({ episodeNumber: i + 1, name, overview: null, still: null, runtimeMinutes: 40, airDate: null })),
});

const title = (n: number, name: string, fields: object = {}) => ({
  id: `tmdb:movie:${n}`,
  tmdb: String(n),
  title: name,
  type: "movie",
  overview: `${name} overview`,
  genres: [],
  casts: [],
  seasons: [],
  trailers: [],
  inWatchlist: false,
  watchlistId: null,
  ...fields,
});

let go: NavigateFunction;
function Navigator() {
  go = useNavigate();
  return null;
}

async function open(path: string): Promise<Drawn> {
  const drawn = await draw(createElement(MemoryRouter, { initialEntries: [path] }, createElement(Navigator), createElement(AppRoutes)));
  await settle(20);
  return drawn;
}

async function navigate(path: string) {
  await act(async () => go(path));
  await settle(20);
}

function button(drawn: Drawn, label: string): HTMLButtonElement {
  const found = drawn.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`);
  if (!found) throw new Error(`no button "${label}" in: ${drawn.container.textContent}`);
  return found;
}

async function press(element: HTMLElement) {
  await act(async () => element.click());
  await settle();
}

const heading = (drawn: Drawn) => drawn.container.querySelector("h1.detail-hero__title")?.textContent ?? null;

/**
 * Forgets what was watched and has the native side answer as for an account's profile with
 * no recommendations, nothing watched and an empty Home; returns that native side for the
 * test to add its own answers.
 */
function signedInDetailWorld() {
  resetWatchState();
  return stores()
    .native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p1", profileName: "One" }))
    .on("detail_recommendations_fetch", () => [])
    .on("watched_list", () => [])
    .on("home_fetch", () => ({ rows: [], partial: false }));
}

afterEach(() => document.body.replaceChildren());

// The route table loads each area's screens on first use; have them at hand.
beforeAll(async () => {
  await Promise.all([import("../../routes/areas/frame"), import("../../routes/areas/detail")]);
});

describe("the detail screen is about one title", () => {
  let records: Map<string, () => unknown>;

  beforeEach(() => {
    records = new Map();
    signedInDetailWorld().on("detail_fetch", ({ id }) => records.get(String(id))!());
  });

  // Alpha (A) is opened first; Bravo (B), in the watchlist as "w-B", is opened while an answer
  // for A is still on its way.
  const bravo = title(2, "Bravo", { inWatchlist: true, watchlistId: "w-B" });
  const bravoSeries = title(2, "Bravo", { id: "tmdb:tv:2", type: "series", inWatchlist: true, watchlistId: "w-B", seasons: [season(1, ["Bravo pilot"])] });

  it.each<{ late: string; alpha: object; b?: object; hold: (held: Deferred<unknown>, drawn: Drawn) => Promise<void>; answer: unknown }>([
    {
      late: "the record",
      alpha: title(1, "Alpha"),
      hold: async (held) => void records.set("tmdb:movie:1", () => held.promise),
      answer: title(1, "Alpha"),
    },
    {
      late: "the recommendations",
      alpha: title(1, "Alpha"),
      hold: async (held) => void stores().native.on("detail_recommendations_fetch", ({ id }) => (id === "tmdb:movie:1" ? held.promise : [])),
      answer: [{ id: "tmdb:movie:9", title: "Alpha's pick", poster: "https://image.tmdb.org/p.jpg", type: "movie" }],
    },
    {
      late: "an Add to Watchlist",
      alpha: title(1, "Alpha"),
      hold: async (held, drawn) => {
        stores().native.on("watchlist_toggle", () => held.promise);
        await press(button(drawn, "Add to Watchlist"));
      },
      answer: { inWatchlist: true, watchlistId: "w-A" },
    },
    {
      late: "a Mark watched",
      alpha: title(1, "Alpha"),
      hold: async (held, drawn) => {
        stores().native.on("watched_toggle", () => held.promise);
        await press(drawn.container.querySelector<HTMLButtonElement>("button[aria-pressed='false']:not([aria-label])")!);
      },
      answer: [{ id: "tmdb:movie:1", type: "movie", season: null, episode: null }],
    },
    {
      late: "a season's episodes",
      alpha: title(1, "Alpha", { id: "tmdb:tv:1", type: "series", seasons: [{ ...season(1, []), episodeCount: 1 }] }),
      b: bravoSeries,
      hold: async (held) => void stores().native.on("detail_season_fetch", () => held.promise),
      answer: season(1, ["Alpha pilot"]),
    },
  ])("$late for A that lands after B opened leaves B's record and button B's", async ({ alpha, b = bravo, hold, answer }) => {
    const held = deferred<unknown>();
    const alphaRecord = alpha as { id: string };
    const bravoRecord = b as { id: string };
    records.set(alphaRecord.id, () => alpha);
    records.set(bravoRecord.id, () => b);
    if (hold.length === 1) await hold(held, undefined as never);
    const drawn = await open(`/detail/${encodeURIComponent(alphaRecord.id)}`);
    if (hold.length === 2) await hold(held, drawn);

    await navigate(`/detail/${encodeURIComponent(bravoRecord.id)}`);
    expect(heading(drawn)).toBe("Bravo");
    held.resolve(answer);
    await settle(20);

    expect(heading(drawn)).toBe("Bravo");
    expect(drawn.container.textContent).not.toContain("Alpha");
    stores().native.on("watchlist_toggle", () => ({ inWatchlist: false, watchlistId: null }));
    await press(button(drawn, "Remove from Watchlist"));
    const sent = stores().native.callsOf("watchlist_toggle").at(-1)?.args?.request;
    expect(sent).toMatchObject({ tmdb: "2", watchlistId: "w-B", add: false });
    await drawn.unmount();
  });
});

describe("the detail screen's toggles", () => {
  beforeEach(() => {
    signedInDetailWorld().on("detail_fetch", () => title(1, "Alpha"));
  });

  it("a second press while the first toggle runs sends nothing; a failure leaves the record and shows the text", async () => {
    const held = deferred<unknown>();
    stores().native.on("watchlist_toggle", () => held.promise);
    const drawn = await open("/detail/tmdb%3Amovie%3A1");
    await press(button(drawn, "Add to Watchlist"));
    await press(button(drawn, "Add to Watchlist"));
    expect(stores().native.callsOf("watchlist_toggle")).toHaveLength(1);
    held.reject("Watchlist is unavailable right now");
    await settle();
    expect([button(drawn, "Add to Watchlist").disabled, drawn.container.querySelector("[role=status]")?.textContent]).toEqual([
      false,
      "Watchlist is unavailable right now",
    ]);
    await drawn.unmount();
  });
});

describe("a title opened by an id other than its record's", () => {
  // an add-on card's IMDb id, whose record answers with its TMDB id
  const OPENED = "/detail/imdb%3Att7100100";
  const record = (inWatchlist: boolean) => title(71001, "Add-on Film", { imdb: "tt7100100", inWatchlist, watchlistId: inWatchlist ? "w-1" : null });
  const byText = (drawn: Drawn, text: string) => [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === text)!;

  it.each([
    ["a removal from the watchlist", true, (drawn: Drawn) => press(button(drawn, "Remove from Watchlist")), "Add to Watchlist"],
    ["an addition to the watchlist", false, (drawn: Drawn) => press(button(drawn, "Add to Watchlist")), "Remove from Watchlist"],
    ["a watched mark", true, (drawn: Drawn) => press(byText(drawn, "Mark watched")), "Add to Watchlist"],
  ])("shows %s when the same id is opened again, before any fetch answers", async (_, before, toggle, after) => {
    let opened = 0;
    signedInDetailWorld()
      .on("detail_fetch", ({ id }) => {
        if (id !== "imdb:tt7100100") return title(5, "Other");
        // the first fetch answers; later ones stay on their way, so the screen shows the entry
        return opened++ === 0 ? record(before) : new Promise(() => {});
      })
      .on("watchlist_toggle", () => (before ? { inWatchlist: false, watchlistId: null } : { inWatchlist: true, watchlistId: "w-2" }))
      .on("watched_toggle", () => [{ id: "tmdb:movie:71001", season: null, episode: null }]);
    const drawn = await open(OPENED);
    await toggle(drawn);
    await navigate("/detail/tmdb%3Amovie%3A5");
    await navigate(OPENED);
    expect(heading(drawn)).toBe("Add-on Film");
    expect(button(drawn, after)).toBeTruthy();
    await drawn.unmount();
  });
});

describe("the watched list of the screen's load", () => {
  it("answering after a mark on the screen leaves the mark's list shown", async () => {
    const held = deferred<unknown>();
    signedInDetailWorld()
      .on("detail_fetch", () => title(3, "Show", { id: "tmdb:tv:3", type: "series", seasons: [season(1, ["Pilot", "Second"])] }))
      .on("watched_list", () => held.promise)
      .on("watched_toggle", () => [{ id: "tmdb:tv:3", season: 1, episode: 1 }]);
    const drawn = await open("/detail/tmdb%3Atv%3A3");
    await press(button(drawn, "Mark watched S01E01"));
    expect(button(drawn, "Watched S01E01")).toBeTruthy();
    held.resolve([]);
    await settle(20);
    expect([button(drawn, "Watched S01E01").getAttribute("aria-pressed"), drawn.container.querySelectorAll(".episode-card .badge--watched").length]).toEqual(["true", 1]);
    await drawn.unmount();
  });
});

describe("a watched mark answered after the user moved on", () => {
  it.each([
    ["the same id", "tmdb:movie:1"],
    ["an id other than its record's", "imdb:tt0000001"],
  ])("opened by %s, the next visit reads the title back off the watchlist", async (_, openedId) => {
    const held = deferred<unknown>();
    let opened = 0;
    signedInDetailWorld()
      .on("detail_fetch", ({ id }) => {
        if (id !== openedId) return title(2, "Bravo");
        // the first fetch answers; later ones stay on their way, so the next visit shows the entry
        return opened++ === 0 ? title(1, "Alpha", { imdb: "tt0000001", inWatchlist: true, watchlistId: "w-A", runtimeMinutes: 100 }) : new Promise(() => {});
      })
      .on("watched_toggle", () => held.promise);
    const drawn = await open(`/detail/${encodeURIComponent(openedId)}`);
    await press([...drawn.container.querySelectorAll("button")].find((b) => b.textContent === "Mark watched")!);
    await navigate("/detail/tmdb%3Amovie%3A2");
    held.resolve([{ id: "tmdb:movie:1", season: null, episode: null }]);
    await settle(20);

    await navigate(`/detail/${encodeURIComponent(openedId)}`);
    expect(heading(drawn)).toBe("Alpha");
    expect(button(drawn, "Add to Watchlist")).toBeTruthy();
    await drawn.unmount();
  });
});

describe("a watchlist toggle that lands once the user is back on the title", () => {
  it("shows the state it stored on the title's screen opened anew", async () => {
    const held = deferred<unknown>();
    let opened = 0;
    signedInDetailWorld()
      // the first fetch answers; later ones stay on their way, so the screen shows the entry
      .on("detail_fetch", ({ id }) => (id !== "tmdb:movie:1" ? title(2, "Bravo") : opened++ === 0 ? title(1, "Alpha") : new Promise(() => {})))
      .on("watchlist_toggle", () => held.promise);
    const drawn = await open("/detail/tmdb%3Amovie%3A1");
    await press(button(drawn, "Add to Watchlist"));
    await navigate("/detail/tmdb%3Amovie%3A2");
    await navigate("/detail/tmdb%3Amovie%3A1");
    expect(button(drawn, "Add to Watchlist")).toBeTruthy();
    held.resolve({ inWatchlist: true, watchlistId: "w-A" });
    await settle(20);
    expect(button(drawn, "Remove from Watchlist")).toBeTruthy();
    stores().native.on("watchlist_toggle", () => ({ inWatchlist: false, watchlistId: null }));
    await press(button(drawn, "Remove from Watchlist"));
    expect(stores().native.callsOf("watchlist_toggle").at(-1)?.args?.request).toMatchObject({ watchlistId: "w-A", add: false });
    await drawn.unmount();
  });
});

describe("the detail screen's toggles on a profile change", () => {
  beforeEach(() => {
    signedInDetailWorld().on("detail_fetch", () => title(1, "Alpha"));
  });

  it("a watchlist toggle whose profile is left while it runs ends there: the toggles are free again", async () => {
    const label = "Add to Watchlist";
    const held = deferred<unknown>();
    stores().native.on("watchlist_toggle", () => held.promise);
    const drawn = await open("/detail/tmdb%3Amovie%3A1");
    await press(button(drawn, label));
    expect(button(drawn, label).disabled).toBe(true);
    stores().native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p2", profileName: "Two" }));
    await act(async () => setSession({ signedIn: true, sessionKind: "account", displayName: "Two", profileId: "p2", profileName: "Two", isKidProfile: false, source: "cloud" }));
    await settle();
    expect(button(drawn, label).disabled).toBe(false);
    await drawn.unmount();
  });
});

describe("a series' seasons on the detail screen", () => {
  const show = (seasons: object[]) => title(3, "Show", { id: "tmdb:tv:3", type: "series", seasons });
  const unfetched = (n: number) => ({ ...season(n, []), episodeCount: 3 });

  beforeEach(() => {
    signedInDetailWorld();
  });

  async function choose(drawn: Drawn, seasonNumber: number) {
    const select = drawn.container.querySelector<HTMLSelectElement>("select[aria-label='Season']")!;
    await act(async () => {
      select.value = String(seasonNumber);
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle(20);
  }

  const episodesShown = (drawn: Drawn) => [...drawn.container.querySelectorAll(".episode-card__title")].map((e) => e.textContent);
  const placeholders = (drawn: Drawn) => drawn.container.querySelectorAll(".episode-card--skeleton").length;
  const playLabelShown = (drawn: Drawn) => drawn.container.querySelector(".btn--primary")?.getAttribute("aria-label");

  const failed = (drawn: Drawn) => drawn.container.textContent!.includes("TMDB is down");

  it.each([
    { state: "still loading", answer: () => new Promise(() => {}), shown: (drawn: Drawn) => placeholders(drawn) === 4 },
    {
      state: "failed",
      answer: () => {
        throw "TMDB is down";
      },
      shown: failed,
    },
  ])("season 2 $state, season 1 chosen again: season 1's episodes show", async ({ answer, shown }) => {
    stores().native.on("detail_fetch", () => show([season(1, ["Pilot"]), unfetched(2)])).on("detail_season_fetch", answer);
    const drawn = await open("/detail/tmdb%3Atv%3A3");
    await choose(drawn, 2);
    expect(shown(drawn)).toBe(true);

    await choose(drawn, 1);
    expect([episodesShown(drawn), placeholders(drawn), failed(drawn)]).toEqual([["E01 · Pilot"], 0, false]);
    await drawn.unmount();
  });

  it("the season picker names each season with its episode count when the count is known, 0 included", async () => {
    const { episodeCount: _unknown, ...uncounted } = season(4, []);
    stores().native.on("detail_fetch", () => show([season(1, ["Pilot"]), { ...season(3, []), name: "", episodeCount: 0 }, uncounted]));
    const drawn = await open("/detail/tmdb%3Atv%3A3");
    const options = [...drawn.container.querySelectorAll("select[aria-label='Season'] option")].map((o) => o.textContent);
    expect(options).toEqual(["Season 1 (1)", "Season 3 (0)", "Season 4"]);
    await drawn.unmount();
  });

  it("a failed season's Try again fetches it again", async () => {
    let fails = true;
    stores()
      .native.on("detail_fetch", () => show([unfetched(1)]))
      .on("detail_season_fetch", () => {
        if (fails) throw "TMDB is down";
        return season(1, ["Pilot"]);
      });
    const drawn = await open("/detail/tmdb%3Atv%3A3");
    expect(failed(drawn)).toBe(true);
    fails = false;
    await press([...drawn.container.querySelectorAll("button")].find((b) => b.textContent === "Try again")!);
    expect([episodesShown(drawn), failed(drawn)]).toEqual([["E01 · Pilot"], false]);
    expect(stores().native.callsOf("detail_season_fetch")).toHaveLength(2);
    await drawn.unmount();
  });

  it.each([
    { card: { progress: 30, season: 1, episode: 5 }, listed: 3, label: "Play S01E01" },
    { card: { progress: 30, season: 1, episode: 2 }, listed: 3, label: "Play S01E02" },
    { card: { season: 2, episode: 5 }, listed: 3, label: "Play S02E01" },
  ])("opened at $card, a fetched season of $listed episodes gives $label without a pick", async ({ card, listed, label }) => {
    const names = Array.from({ length: listed }, (_, i) => `Episode ${i + 1}`);
    stores()
      .native.on("detail_fetch", () => show([unfetched(1), unfetched(2)]))
      .on("detail_season_fetch", ({ season: n }) => season(Number(n), names));
    const drawn = await draw(createElement(MemoryRouter, { initialEntries: [{ pathname: "/detail/tmdb%3Atv%3A3", state: card }] }, createElement(AppRoutes)));
    await settle(20);
    expect(playLabelShown(drawn)).toBe(label);
    await drawn.unmount();
  });
});

describe("opening another title", () => {
  beforeEach(() => {
    signedInDetailWorld();
  });

  it("shows the skeleton hero, and nothing of the title before, while the next one loads", async () => {
    const held = deferred<unknown>();
    stores().native.on("detail_fetch", ({ id }) => (id === "tmdb:movie:1" ? title(1, "Alpha") : held.promise));
    const drawn = await open("/detail/tmdb%3Amovie%3A1");
    expect(heading(drawn)).toBe("Alpha");

    await navigate("/detail/tmdb%3Amovie%3A2");
    expect([
      drawn.container.querySelectorAll(".detail-hero--skeleton").length,
      drawn.container.textContent!.includes("Alpha"),
      drawn.container.querySelector(".btn--primary"),
    ]).toEqual([1, false, null]);
    held.resolve(title(2, "Bravo"));
    await settle(20);
    expect(heading(drawn)).toBe("Bravo");
    await drawn.unmount();
  });
});
