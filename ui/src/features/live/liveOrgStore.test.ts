import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setSession } from "../../shared/session";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { MemoryStorage } from "../../shared/testing/memoryStorage";
import { deferred } from "../../shared/testing/deferred";
import {
  accountCopyKey,
  createLiveOrgStore,
  emptyView,
  NOTE_FORMAT_UNKNOWN,
  NOTE_NOT_UPDATED,
  playlistOrigin,
  PUSH_DELAY_MS,
  type LiveView,
} from "./liveOrgStore";

const stores = useNativeStores();
let storage: MemoryStorage;

const URL = "http://Panel.example.com:8080/get.php?username=u&password=p";
const LIVE_KEY = "settings.profile.p1.live.v1";
const COPY_KEY = "settings.profile.p1.playlistLive.http___panel.example.com_8080.v1";

interface Account {
  pull: () => unknown;
  project: (org: Record<string, string[]>) => unknown;
  push: (org: Record<string, unknown>) => unknown;
}

/** The account side: pull answers `snapshot`, project maps names to "c:" ids, push records. */
function account(snapshot: Record<string, unknown> | (() => unknown)): Account {
  const a: Account = {
    pull: typeof snapshot === "function" ? snapshot : () => snapshot,
    project: (org) => ({
      playlistUrl: URL,
      categories: org.favoriteCategories.map((n) => `c:${n}`),
      channels: org.favoriteChannelIds,
      hideCategories: org.hiddenCategories.map((n) => `c:${n}`),
      hideChannels: org.hiddenChannelIds,
    }),
    push: () => null,
  };
  const { native } = stores();
  native.on("playlists_pull_live_org", () => a.pull());
  native.on("playlists_project_live_org", ({ org }) => a.project(org as Record<string, string[]>));
  native.on("playlists_push_live_org", ({ org }) => a.push(org as Record<string, unknown>));
  return a;
}

function view(members: Partial<LiveView>): LiveView {
  return { ...emptyView(), ...members };
}

const profile = () => "p1";

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("playlist origin and keys", () => {
  it.each([
    [" HTTP://Host.Example/ ", "HTTP://host.example"],
    ["http://h:80/x", "http://h"],
    ["https://h:443", "https://h"],
    ["https://h:8443/a/b", "https://h:8443"],
    ["h.example:8080/get.php", "http://h.example:8080"],
    ["http://h.example?user=a&pass=b", "http://h.example"],
  ])("%s", (url, origin) => {
    expect(playlistOrigin(url)).toBe(origin);
  });

  it("keeps path and query of an Xtream URL out of the copy key", () => {
    expect(accountCopyKey("p1", URL)).toBe(COPY_KEY);
    expect(accountCopyKey("p1", "http://panel.example.com:8080")).toBe(COPY_KEY);
  });
});

describe("local view", () => {
  it("takes the legacy favourite categories once and removes the legacy key", async () => {
    storage.setItem("live.favoriteCategories", JSON.stringify(["News", " Sport ", "News"]));
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.readView()).toEqual(view({ favoriteCategories: ["News", "Sport"] }));
    expect(stores().prefs.get(LIVE_KEY)).toEqual(view({ favoriteCategories: ["News", "Sport"] }));
    expect(storage.getItem("live.favoriteCategories")).toBeNull();
    expect(storage.getItem("live.favoriteCategories.migrated")).toBe("1");

    // Marked as done: a list put back later is not taken again.
    storage.setItem("live.favoriteCategories", JSON.stringify(["Kids"]));
    stores().prefs.set(LIVE_KEY, view({}));
    expect(await store.readView()).toEqual(view({}));
  });

  it("keeps stored favourite categories over the legacy list, and without a profile answers the empty view", async () => {
    stores().prefs.set(LIVE_KEY, { favoriteCategories: ["Movies"] });
    storage.setItem("live.favoriteCategories", JSON.stringify(["News"]));
    expect(await createLiveOrgStore({ profileId: profile }).readView()).toEqual(
      view({ favoriteCategories: ["Movies"] }),
    );

    account({ state: "known", playlistUrl: URL, categories: [], favoriteCategories: ["X"] });
    const guest = createLiveOrgStore({ profileId: () => null });
    expect(await guest.pull()).toEqual(emptyView());
    await guest.change(view({ favoriteChannelIds: ["live:1:2"] }));
    expect(stores().native.callsOf("playlists_pull_live_org")).toHaveLength(0);
    expect(stores().native.callsOf("prefs_set")).toHaveLength(0);
  });
});

describe("pull", () => {
  it("takes a known account list as the view and its copy, single-flight", async () => {
    const answer = deferred<unknown>();
    account(() => answer.promise);
    const store = createLiveOrgStore({ profileId: profile });
    const first = store.pull();
    const second = store.pull();
    answer.resolve({
      state: "known",
      playlistUrl: URL,
      categories: ["c:News"],
      channels: [],
      hideCategories: [],
      hideChannels: [],
      favoriteCategories: ["News"],
      hiddenCategories: [],
      favoriteChannelIds: ["live:1:7"],
      hiddenChannelIds: [],
    });
    const expected = view({ favoriteCategories: ["News"], favoriteChannelIds: ["live:1:7"] });
    expect(await first).toEqual(expected);
    expect(await second).toEqual(expected);
    expect(stores().native.callsOf("playlists_pull_live_org")).toHaveLength(1);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ playlistUrl: URL, pending: false, categories: ["c:News"] });
    expect(store.syncEnabled()).toBe(true);
    expect(await store.readView()).toEqual(expected);
  });

  it("projects local lists for an absent account list without pushing until the next change", async () => {
    stores().prefs.set(LIVE_KEY, view({ favoriteCategories: ["News"] }));
    account({ state: "absent", playlistUrl: URL, categories: [] });
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(view({ favoriteCategories: ["News"] }));
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, categories: ["c:News"] });
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(0);

    await store.change(view({ favoriteCategories: ["News", "Sport"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org").map((c) => c.args)).toEqual([
      {
        org: {
          playlistUrl: URL,
          categories: ["c:News", "c:Sport"],
          channels: [],
          hideCategories: [],
          hideChannels: [],
        },
      },
    ]);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, categories: ["c:News", "c:Sport"] });
  });

  it("sends the first change to an absent account list when the device had no lists", async () => {
    account({ state: "absent", playlistUrl: URL, categories: [] });
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(emptyView());
    expect(stores().prefs.has(COPY_KEY)).toBe(false);
    await store.change(view({ favoriteChannelIds: ["live:1:9"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(1);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, channels: ["live:1:9"] });
  });

  it.each([
    ["unknown format", { state: "unknown", playlistUrl: "" }, NOTE_FORMAT_UNKNOWN],
    ["no playlist", { state: "unavailable", playlistUrl: "" }, ""],
    ["a failed pull", new Error("offline"), ""],
  ])("%s: the device lists stand and nothing goes to the account", async (_, answer, note) => {
    stores().prefs.set(LIVE_KEY, view({ hiddenCategories: ["Adult"] }));
    account(() => {
      if (answer instanceof Error) throw answer.message;
      return answer;
    });
    const store = createLiveOrgStore({ profileId: profile });
    const notes: string[] = [];
    store.subscribeNote((n) => notes.push(n));
    expect(await store.pull()).toEqual(view({ hiddenCategories: ["Adult"] }));
    expect(store.syncEnabled()).toBe(false);
    expect(store.currentNote()).toBe(note);

    expect(await store.change(view({ favoriteChannelIds: [" live:1:2 ", "live:1:2"] }))).toEqual(
      view({ favoriteChannelIds: ["live:1:2"] }),
    );
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    // Marked as lists no stored copy has yet.
    expect(stores().prefs.get(LIVE_KEY)).toEqual({ ...view({ favoriteChannelIds: ["live:1:2"] }), unsynced: true });
    expect(stores().native.callsOf("playlists_project_live_org")).toHaveLength(0);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(0);
    expect(notes).toEqual(note ? [note] : []);
  });

  it("moves a copy stored under the whole playlist URL to the origin key", async () => {
    const olderKey = "settings.profile.p1.playlistLive.http___Panel.example.com_8080_get.php?username=u&password=p.v1";
    stores().prefs.set(olderKey, {
      v: 1,
      playlistUrl: URL,
      pending: false,
      categories: ["c:Kids"],
      channels: [],
      hideCategories: [],
      hideChannels: [],
      view: view({ favoriteCategories: ["Kids"] }),
    });
    account({ state: "absent", playlistUrl: URL, categories: [] });
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(view({ favoriteCategories: ["Kids"] }));
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ categories: ["c:Kids"] });

    // Once moved, the origin key is read and the older one is left alone.
    stores().native.calls.length = 0;
    await createLiveOrgStore({ profileId: profile }).pull();
    expect(stores().native.callsOf("prefs_get").map((c) => c.args?.key)).not.toContain(olderKey);
  });
});

describe("change and push", () => {
  async function synced() {
    const a = account({ state: "empty", playlistUrl: URL, categories: [] });
    const store = createLiveOrgStore({ profileId: profile });
    await store.pull();
    return { a, store };
  }

  it("sends one push for three quick changes, the last one", async () => {
    const { store } = await synced();
    await store.change(view({ favoriteChannelIds: ["a"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS - 100);
    await store.change(view({ favoriteChannelIds: ["b", "a"] }));
    await store.change(view({ favoriteChannelIds: ["c", "b", "a"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    const pushes = stores().native.callsOf("playlists_push_live_org");
    expect(pushes).toHaveLength(1);
    expect((pushes[0].args?.org as { channels: string[] }).channels).toEqual(["c", "b", "a"]);
    expect(store.currentNote()).toBe("");
  });

  it("keeps a failed push owed across a restart and pushes it after the next pull", async () => {
    const { a, store } = await synced();
    a.push = () => {
      throw "Could not update favorites.";
    };
    await store.change(view({ favoriteCategories: ["News"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(store.currentNote()).toBe(NOTE_NOT_UPDATED);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: true, categories: ["c:News"] });

    // A new page: the account still answers its older list, the owed copy wins.
    a.push = () => null;
    const restarted = createLiveOrgStore({ profileId: profile });
    expect(await restarted.pull()).toEqual(view({ favoriteCategories: ["News"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(2);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false });
  });

  it("shows the note when the projection fails and still keeps the change on the device", async () => {
    const { a, store } = await synced();
    a.project = () => {
      throw "Could not match playlist categories, so the account list was left unchanged.";
    };
    expect(await store.change(view({ hiddenCategories: ["News"] }))).toEqual(view({ hiddenCategories: ["News"] }));
    expect(store.currentNote()).toBe(NOTE_NOT_UPDATED);
    expect(stores().prefs.get(LIVE_KEY)).toEqual(view({ hiddenCategories: ["News"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(0);
  });

  it("keeps the note when a later change could not be projected before the earlier one's push went out", async () => {
    const { a, store } = await synced();
    await store.change(view({ favoriteCategories: ["News"] }));
    const project = a.project;
    a.project = () => {
      throw "Could not match playlist categories, so the account list was left unchanged.";
    };
    await store.change(view({ favoriteCategories: ["News", "Sport"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(1);
    // The account got the first change only: the copy still owes the second.
    expect(store.currentNote()).toBe(NOTE_NOT_UPDATED);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: true, view: view({ favoriteCategories: ["News", "Sport"] }) });
    a.project = project;
  });

  it("waits for a running pull before a change", async () => {
    const answer = deferred<unknown>();
    account(() => answer.promise);
    const store = createLiveOrgStore({ profileId: profile });
    const pulled = store.pull();
    const changed = store.change(view({ favoriteChannelIds: ["x"] }));
    answer.resolve({ state: "empty", playlistUrl: URL, categories: [] });
    await pulled;
    expect(await changed).toEqual(view({ favoriteChannelIds: ["x"] }));
    // The change came after the pull made the copy current, so it is owed to the account.
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: true, channels: ["x"] });
  });
});

/**
 * An account whose record holds `lists`: a pull answers them as they are when it is sent, a
 * push stores what it carries once it is answered. `hold` makes the next answer of a command
 * wait until the test settles it.
 */
function recordedAccount(lists: LiveView) {
  const record = { lists };
  const held = new Map<string, ReturnType<typeof deferred<void>>>();
  const hold = (cmd: string) => {
    const gate = deferred<void>();
    held.set(cmd, gate);
    return gate;
  };
  const after = async <T>(cmd: string, answer: () => T): Promise<T> => {
    const gate = held.get(cmd);
    held.delete(cmd);
    if (gate) await gate.promise;
    return answer();
  };
  const a = account(() => {
    const read = { state: "known", playlistUrl: URL, ...(project(record.lists as unknown as Record<string, string[]>) as object), ...record.lists };
    return after("pull", () => read);
  });
  const project = a.project;
  a.project = (org) => after("project", () => project(org)) as unknown as ReturnType<typeof project>;
  a.push = (org) =>
    after("push", () => {
      const names = (list: unknown) => (list as string[]).map((n) => n.replace(/^c:/, ""));
      record.lists = view({
        favoriteCategories: names(org.categories),
        hiddenCategories: names(org.hideCategories),
        favoriteChannelIds: org.channels as string[],
        hiddenChannelIds: org.hideChannels as string[],
      });
      return null;
    });
  return { record, hold };
}

/** A promise's outcome so far: "pending" until it settles. */
function outcome<T>(promise: Promise<T>): { value: T | "pending" } {
  const seen: { value: T | "pending" } = { value: "pending" };
  void promise.then((v) => (seen.value = v));
  return seen;
}

describe("pulls overlapping changes and pushes", () => {
  const before = view({ favoriteCategories: ["News"] });
  const starred = view({ favoriteCategories: ["News", "Sport"] });

  async function syncedStore() {
    const account = recordedAccount(before);
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(before);
    return { ...account, store };
  }

  it.each([
    // A change asked for while the pull is on its way to the account.
    ["a change made while the pull runs", ["pull"], async (store: ReturnType<typeof createLiveOrgStore>) => {
      const pulled = store.pull();
      await vi.advanceTimersByTimeAsync(0);
      void store.change(starred);
      return { pulled };
    }],
    // The pull asked for while the change is still being projected.
    ["a pull asked for while a change is projected", ["project"], async (store: ReturnType<typeof createLiveOrgStore>) => {
      void store.change(starred);
      await vi.advanceTimersByTimeAsync(0);
      return { pulled: store.pull() };
    }],
    // The pull asked for while the change's push is on its way.
    ["a pull asked for while the push runs", ["push", "pull"], async (store: ReturnType<typeof createLiveOrgStore>) => {
      await store.change(starred);
      await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
      return { pulled: store.pull() };
    }],
  ])("%s answers the change and the account ends with it", async (_, held, overlap) => {
    const { record, hold, store } = await syncedStore();
    const gates = held.map(hold);
    const pulled = outcome((await overlap(store)).pulled);
    for (const gate of gates) gate.resolve();
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(pulled.value).toEqual(starred);
    expect(record.lists).toEqual(starred);
    expect(await store.readView()).toEqual(starred);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, categories: ["c:News", "c:Sport"] });
  });
});

describe("the profile in use", () => {
  const session = (profileId: string) => ({ signedIn: true, sessionKind: "account" as const, displayName: "Someone", isKidProfile: false, source: "cloud" as const, profileId });
  const keyOf = (id: string) => `settings.profile.${id}.live.v1`;
  const copyOf = (id: string) => COPY_KEY.replace(".p1.", `.${id}.`);

  it("a pull that lands after a switch answers nobody and writes nothing; the next profile pulls its own lists", async () => {
    setSession(session("p1"));
    const store = createLiveOrgStore();
    const { record, hold } = recordedAccount(view({ favoriteChannelIds: ["live:1:a"] }));
    const slow = hold("pull");
    const first = outcome(store.pull());
    await vi.advanceTimersByTimeAsync(0);

    setSession(session("p2"));
    slow.resolve();
    await vi.advanceTimersByTimeAsync(0);
    // The account of the profile now in use answers the next pull.
    record.lists = view({ favoriteChannelIds: ["live:1:b"] });
    expect(await store.pull()).toEqual(view({ favoriteChannelIds: ["live:1:b"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);

    expect(first.value).toBe("pending");
    expect(stores().native.callsOf("playlists_pull_live_org")).toHaveLength(2);
    expect(stores().prefs.has(copyOf("p1"))).toBe(false);
    expect(stores().prefs.get(copyOf("p2"))).toMatchObject({ channels: ["live:1:b"] });
    expect(store.accountCategories()).toEqual([]);
  });

  it("a change asked for before a switch is kept for its own profile, pushes nothing to the next one, and reaches the account once its profile is back", async () => {
    setSession(session("p1"));
    const store = createLiveOrgStore();
    recordedAccount(view({}));
    expect(await store.pull()).toEqual(view({}));
    await store.change(view({ hiddenCategories: ["Adult"] }));
    const slow = recordedAccount(view({})).hold("pull");
    void store.pull();
    // Queued behind the pull, which the switch overtakes.
    const changed = store.change(view({ hiddenCategories: ["Adult", "News"] }));
    setSession(session("p2"));
    slow.resolve();
    await changed;
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);

    expect(stores().prefs.get(keyOf("p1"))).toEqual(view({ hiddenCategories: ["Adult", "News"] }));
    expect(stores().prefs.has(keyOf("p2"))).toBe(false);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(0);
    // What the first profile still owes the account stays in its copy for its next pull,
    // with the later change's lists.
    expect(stores().prefs.get(copyOf("p1"))).toMatchObject({ pending: true, view: view({ hiddenCategories: ["Adult", "News"] }) });
    expect(store.currentNote()).toBe("");

    // Back on the first profile: its pull answers both changes and the account gets both.
    setSession(session("p1"));
    const back = recordedAccount(view({}));
    expect(await store.pull()).toEqual(view({ hiddenCategories: ["Adult", "News"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(back.record.lists).toEqual(view({ hiddenCategories: ["Adult", "News"] }));
  });
});

describe("a change behind account work", () => {
  it.each(["pull", "push"])("stands on the device while a %s ahead of it has not answered", async (held) => {
    const { hold } = recordedAccount(view({}));
    const store = createLiveOrgStore({ profileId: profile });
    await store.pull();
    await store.change(view({ favoriteCategories: ["News"] }));
    const gate = hold(held);
    if (held === "pull") void store.pull();
    else await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    void store.change(view({ favoriteCategories: ["News", "Sport"] }));
    await vi.advanceTimersByTimeAsync(0);
    expect(stores().prefs.get(LIVE_KEY)).toMatchObject(view({ favoriteCategories: ["News", "Sport"] }));
    gate.resolve();
  });
});

describe("a page closed before a change's account side went out", () => {
  it.each(["pull", "project", "push"])(
    "with a %s ahead of it still out: the next page answers the change and pushes it",
    async (held) => {
      const before = view({ favoriteCategories: ["News"] });
      const starred = view({ favoriteCategories: ["News", "Sport"] });
      const { record, hold } = recordedAccount(before);
      const closed = createLiveOrgStore({ profileId: profile });
      expect(await closed.pull()).toEqual(before);
      if (held === "push") {
        await closed.change(view({ favoriteCategories: [] }));
        hold("push");
        await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
      } else if (held === "project") {
        hold("project");
        void closed.change(view({ favoriteCategories: [] }));
      } else {
        hold("pull");
        void closed.pull();
      }
      await vi.advanceTimersByTimeAsync(0);
      void closed.change(starred);
      await vi.advanceTimersByTimeAsync(0);

      // The page is gone with that answer still out; the next one reaches the account.
      const next = createLiveOrgStore({ profileId: profile });
      expect(await next.pull()).toEqual(starred);
      await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
      expect(record.lists).toEqual(starred);
      expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(starred);
    },
  );
});

describe("a change whose account side does not go out", () => {
  const hidden = view({ hiddenCategories: ["Group 03"] });
  const fail = (text: string) => () => {
    throw text;
  };

  it.each([
    // The native side answers "unavailable" without a playlist when the account's requests fail.
    ["the account unreachable", (a: Account) => (a.pull = () => ({ state: "unavailable", playlistUrl: "" })), true],
    ["the pull failing", (a: Account) => (a.pull = fail("HTTP 503: Service Unavailable")), true],
    ["sync off for the playlist", (a: Account) => (a.pull = () => ({ state: "unavailable", playlistUrl: URL })), true],
    ["the format unknown", (a: Account) => (a.pull = () => ({ state: "unknown", playlistUrl: "" })), true],
    [
      "the projection failing",
      (a: Account) => (a.project = fail("Could not match playlist categories, so the account list was left unchanged.")),
      false,
    ],
  ])("%s: every read answers the change until a newer one", async (_, offline, pullsFirst) => {
    const a = account({ state: "known", playlistUrl: URL, categories: [], favoriteCategories: [] });
    const project = a.project;
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(emptyView());
    offline(a);
    if (pullsFirst) expect(await store.pull()).toEqual(emptyView());

    expect(await store.change(hidden)).toEqual(hidden);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    // The screen's next visit, the automatic tune and the pull's fallback, with the account
    // still out of reach.
    a.pull = fail("HTTP 503: Service Unavailable");
    expect(await store.readView()).toEqual(hidden);
    expect(await store.pull()).toEqual(hidden);

    // The next change builds on it, so the hide is never written over.
    const both = { ...(await store.readView()), favoriteCategories: ["Group 01"] };
    await store.change(both);
    expect(await store.readView()).toEqual(both);
    expect(stores().prefs.get(LIVE_KEY)).toEqual(both);

    // A new page whose pull answers the stored copy answers it too.
    a.pull = () => ({ state: "unavailable", playlistUrl: URL });
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(both);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(0);

    // The next pull that reaches the account answers the change and pushes it: the account's
    // older lists do not replace it.
    a.project = project;
    a.pull = () => ({ state: "known", playlistUrl: URL, categories: [], ...emptyView() });
    expect(await store.pull()).toEqual(both);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org").map((c) => c.args?.org)).toEqual([
      { playlistUrl: URL, categories: ["c:Group 01"], channels: [], hideCategories: ["c:Group 03"], hideChannels: [] },
    ]);
    expect(await store.readView()).toEqual(both);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, view: both });
    expect(store.currentNote()).toBe("");
  });
});

describe("a change made while no account record is in use", () => {
  const hidden = view({ favoriteCategories: ["Group 01"], hiddenCategories: ["Group 03"] });
  it.each([
    ["sync off for the playlist", { state: "unavailable", playlistUrl: URL }],
    ["the account's lists absent", { state: "absent", playlistUrl: URL }],
  ])("is answered by a later page whose pull answers the stored copy (%s)", async (_, later) => {
    // A first page stores the account's lists in the copy.
    const a = account({ state: "known", playlistUrl: URL, categories: ["c:Group 01"], favoriteCategories: ["Group 01"] });
    await createLiveOrgStore({ profileId: profile }).pull();
    // A page that starts with the account out of reach: the change stands on the device alone.
    a.pull = () => ({ state: "unavailable", playlistUrl: "" });
    const offline = createLiveOrgStore({ profileId: profile });
    await offline.pull();
    await offline.change(hidden);
    // The next page's pull answers the stored copy: it answers the change, and the copy keeps it.
    a.pull = () => later;
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(hidden);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ view: hidden });
    expect(stores().prefs.get(LIVE_KEY)).toEqual(hidden);
    // The next pull that reaches the account answers it too and pushes it over the account's
    // older lists.
    a.pull = () => ({ state: "known", playlistUrl: URL, categories: ["c:Group 01"], favoriteCategories: ["Group 01"] });
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(hidden);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    // (The pull that answered "absent" reached the account too and pushed it already.)
    const pushed = stores().native.callsOf("playlists_push_live_org").map((c) => c.args?.org);
    expect(pushed.length).toBe(later.state === "absent" ? 2 : 1);
    expect(pushed.at(-1)).toEqual({ playlistUrl: URL, categories: ["c:Group 01"], channels: [], hideCategories: ["c:Group 03"], hideChannels: [] });
  });

  it("is pushed by a later page whose copy still owes a push", async () => {
    const a = account({ state: "empty", playlistUrl: URL, categories: [] });
    const first = createLiveOrgStore({ profileId: profile });
    await first.pull();
    a.push = () => {
      throw "Could not update favorites.";
    };
    await first.change(view({ favoriteCategories: ["Group 01"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    a.pull = () => ({ state: "unavailable", playlistUrl: "" });
    const offline = createLiveOrgStore({ profileId: profile });
    await offline.pull();
    await offline.change(hidden);
    a.pull = () => ({ state: "empty", playlistUrl: URL, categories: [] });
    a.push = () => null;
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(hidden);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    const pushed = stores().native.callsOf("playlists_push_live_org").at(-1)?.args?.org as { hideCategories: string[] };
    expect(pushed.hideCategories).toEqual(["c:Group 03"]);
  });
});

describe("a page that starts offline after the account's lists were pulled", () => {
  it("answers the lists last pulled, so a change made then keeps another device's entries", async () => {
    const { record } = recordedAccount(view({ favoriteCategories: ["News"] }));
    const first = createLiveOrgStore({ profileId: profile });
    await first.pull();
    await first.change(view({ favoriteCategories: ["News", "Kids"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    // Another device adds a favourite; this device's next page pulls it.
    record.lists = view({ favoriteCategories: ["News", "Kids", "Sport"] });
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(record.lists);

    // The page after that starts with the account out of reach.
    const pulled = record.lists;
    const { native } = stores();
    native.on("playlists_pull_live_org", () => {
      throw "Cloud request failed";
    });
    const offline = createLiveOrgStore({ profileId: profile });
    expect(await offline.readView()).toEqual(pulled);
    expect(await offline.pull()).toEqual(pulled);
  });
});

describe("another Primary playlist", () => {
  const OTHER = "http://other.example.com/get.php?username=u&password=p";
  const OTHER_KEY = "settings.profile.p1.playlistLive.http___other.example.com.v1";

  it.each([
    ["sync off for it", (a: Account) => (a.pull = () => ({ state: "unavailable", playlistUrl: OTHER }))],
    [
      "its lists absent and the projection failing",
      (a: Account) => {
        a.pull = () => ({ state: "absent", playlistUrl: OTHER });
        a.project = () => {
          throw "HTTP 503: Service Unavailable";
        };
      },
    ],
  ])("%s: a change made there is owed to it, not to the playlist before", async (_, other) => {
    const a = account({ state: "known", playlistUrl: URL, categories: ["c:News"], favoriteCategories: ["News"] });
    const project = a.project;
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(view({ favoriteCategories: ["News"] }));
    stores().prefs.set(LIVE_KEY, view({ favoriteCategories: ["News"] }));
    // The Primary is now another playlist, which the account cannot take yet.
    other(a);
    await store.pull();
    const hidden = view({ favoriteCategories: ["News"], hiddenCategories: ["Adult"] });
    await store.change(hidden);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);

    // The first playlist's copy is untouched.
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, view: view({ favoriteCategories: ["News"] }) });
    // The other playlist's first pull that reaches the account answers the change and pushes it there.
    a.project = project;
    a.pull = () => ({ state: "empty", playlistUrl: OTHER, categories: [] });
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(hidden);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org").map((c) => c.args?.org)).toEqual([
      { playlistUrl: OTHER, categories: ["c:News"], channels: [], hideCategories: ["c:Adult"], hideChannels: [] },
    ]);
    expect(stores().prefs.get(OTHER_KEY)).toMatchObject({ pending: false, view: hidden });
  });
});

describe("a page that starts with sync off for the playlist", () => {
  it("keeps a change in the playlist's copy, so the next page answers it and not the older lists", async () => {
    const older = view({ favoriteCategories: ["News"] });
    stores().prefs.set(COPY_KEY, {
      v: 1,
      playlistUrl: URL,
      pending: false,
      categories: ["c:News"],
      channels: [],
      hideCategories: [],
      hideChannels: [],
      view: older,
    });
    stores().prefs.set(LIVE_KEY, older);
    // The native side answers "unavailable" with the playlist when its categories cannot be read.
    account({ state: "unavailable", playlistUrl: URL });
    const store = createLiveOrgStore({ profileId: profile });
    expect(await store.pull()).toEqual(older);
    expect(store.syncEnabled()).toBe(false);

    const hidden = view({ favoriteCategories: ["News"], hiddenCategories: ["Adult"] });
    await store.change(hidden);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_project_live_org")).toHaveLength(0);
    expect(stores().native.callsOf("playlists_push_live_org")).toHaveLength(0);

    const restarted = createLiveOrgStore({ profileId: profile });
    expect(await restarted.pull()).toEqual(hidden);
    expect(await restarted.readView()).toEqual(hidden);
  });
});

describe("a push owed when a later change could not be projected", () => {
  it("sends the lists the copy shows once the account is reachable again", async () => {
    const { record } = recordedAccount(view({}));
    const store = createLiveOrgStore({ profileId: profile });
    await store.pull();
    // The first change is projected; its push and the next change's projection fail offline.
    const news = view({ favoriteCategories: ["News"] });
    const sport = view({ favoriteCategories: ["News", "Sport"] });
    await store.change(news);
    const a = account({ state: "unavailable", playlistUrl: "" });
    const offline = () => {
      throw "HTTP 503: Service Unavailable";
    };
    a.push = offline;
    a.project = offline;
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(await store.change(sport)).toEqual(sport);
    expect(store.currentNote()).toBe(NOTE_NOT_UPDATED);

    // A new page, online again: the account still holds the lists before both changes.
    const online = recordedAccount(record.lists);
    const restarted = createLiveOrgStore({ profileId: profile });
    expect(await restarted.pull()).toEqual(sport);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(online.record.lists).toEqual(sport);
    expect(stores().prefs.get(COPY_KEY)).toMatchObject({ pending: false, categories: ["c:News", "c:Sport"] });
    expect(await createLiveOrgStore({ profileId: profile }).pull()).toEqual(sport);
  });
});

describe("entries the playlist no longer holds", () => {
  const NOTE_GONE = "Favorites are saved on this device. No longer in the playlist, so not in the account list: Gone, 1 channel.";

  it("are left out of the account list, stay on the device, and the note names them until they are dropped", async () => {
    const a = account({ state: "empty", playlistUrl: URL, categories: [] });
    // The native projection leaves out the group "Gone" and the channel live:1:99.
    const gone = new Set(["Gone", "live:1:99"]);
    a.project = (org) => {
      const keep = (list: string[]) => list.filter((e) => !gone.has(e));
      const out = (list: string[]) => list.filter((e) => gone.has(e));
      const leftOut = {
        favoriteCategories: out(org.favoriteCategories),
        hiddenCategories: out(org.hiddenCategories),
        favoriteChannelIds: out(org.favoriteChannelIds),
        hiddenChannelIds: out(org.hiddenChannelIds),
      };
      return {
        state: "known",
        playlistUrl: URL,
        categories: keep(org.favoriteCategories).map((n) => `c:${n}`),
        channels: keep(org.favoriteChannelIds),
        hideCategories: keep(org.hiddenCategories).map((n) => `c:${n}`),
        hideChannels: keep(org.hiddenChannelIds),
        ...(Object.values(leftOut).some((l) => l.length > 0) ? { leftOut } : {}),
      };
    };
    const store = createLiveOrgStore({ profileId: profile });
    await store.pull();
    const starred = view({
      favoriteCategories: ["Gone", "News"],
      favoriteChannelIds: ["live:1:99", "live:1:7"],
      hiddenChannelIds: ["live:1:99"],
    });
    expect(await store.change(starred)).toEqual(starred);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(stores().native.callsOf("playlists_push_live_org").map((c) => c.args?.org)).toEqual([
      { playlistUrl: URL, categories: ["c:News"], channels: ["live:1:7"], hideCategories: [], hideChannels: [] },
    ]);
    expect(store.currentNote()).toBe(NOTE_GONE);

    // The account's lists, pulled on a new page, lack them; the device keeps them.
    a.pull = () => ({ state: "known", playlistUrl: URL, categories: ["c:News"], favoriteCategories: ["News"], favoriteChannelIds: ["live:1:7"] });
    const restarted = createLiveOrgStore({ profileId: profile });
    expect(await restarted.pull()).toEqual(
      view({ favoriteCategories: ["News", "Gone"], favoriteChannelIds: ["live:1:7", "live:1:99"], hiddenChannelIds: ["live:1:99"] }),
    );
    expect(restarted.currentNote()).toBe(NOTE_GONE);

    // Once they are dropped nothing is left out, and the note goes.
    await restarted.change(view({ favoriteCategories: ["News"], favoriteChannelIds: ["live:1:7"] }));
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(restarted.currentNote()).toBe("");
    expect(stores().prefs.get(COPY_KEY)).not.toHaveProperty("leftOut");
  });
});
