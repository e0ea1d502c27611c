// @vitest-environment happy-dom
// Live TV settings with changes answering out of order and presses faster than a redraw.
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { LiveView } from "../live/liveOrgStore";
import { currentSession, profileIdOf, setSession } from "../../shared/session";
import { LiveTvSettingsScreen } from "./LiveTvSettingsScreen";

// The store answers and changes the lists of the profile in use, as the page's store does.
const org = vi.hoisted(() => ({
  changes: [] as { view: LiveView; answer: Deferred<LiveView>; profileId: string | null }[],
  views: {} as Record<string, Partial<LiveView>>,
  profileInUse: (): string | null => null,
}));

vi.mock("../live/liveOrgStore", () => ({
  pull: async (): Promise<LiveView> => ({
    v: 1,
    favoriteCategories: [],
    hiddenCategories: [],
    favoriteChannelIds: [],
    hiddenChannelIds: [],
    ...org.views[org.profileInUse() ?? ""],
  }),
  change: (view: LiveView) => {
    const answer = deferred<LiveView>();
    org.changes.push({ view, answer, profileId: org.profileInUse() });
    return answer.promise;
  },
  subscribeNote: () => () => {},
  currentNote: () => "",
}));
vi.mock("../streams/playGate", () => ({ checkPlayGate: async () => ({ kind: "allowed" }) }));
vi.mock("../live/channelList", () => ({
  loadChannelList: async () => ({
    channels: [
      { id: "c1", name: "News One", streamId: 1, url: "http://127.0.0.1/1", group: "News" },
      { id: "c2", name: "Sport Two", streamId: 2, url: "http://127.0.0.1/2", group: "Sport" },
    ],
  }),
}));

const stores = useNativeStores();
let drawn: Drawn;

beforeEach(async () => {
  org.changes = [];
  org.views = {};
  org.profileInUse = () => profileIdOf(currentSession());
  drawn = await draw(
    createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(LiveTvSettingsScreen)),
  );
  await settle();
});

afterEach(() => drawn.unmount());

/** The channel row's button `label` for the channel named `name`. */
function button(name: string, label: string): HTMLButtonElement {
  const row = [...drawn.container.querySelectorAll("li")].find((li) => li.textContent?.startsWith(name));
  return [...row!.querySelectorAll("button")].find((b) => b.textContent === label)!;
}

function rowButtons(name: string): string[] {
  const row = [...drawn.container.querySelectorAll("li")].find((li) => li.textContent?.startsWith(name));
  return [...row!.querySelectorAll("button")].map((b) => b.textContent ?? "");
}

describe("Live TV settings", () => {
  it("an earlier change answering after a later one does not bring back what the later one undid", async () => {
    await act(async () => button("News One", "Favorite").click());
    await act(async () => button("News One", "Unfavorite").click());
    const [favorite, unfavorite] = org.changes;
    unfavorite.answer.resolve(unfavorite.view);
    await settle();
    favorite.answer.resolve(favorite.view);
    await settle();
    expect(rowButtons("News One")).toEqual(["Favorite", "Hide"]);
    // The next change builds on what is shown: nothing of the late answer comes back.
    await act(async () => button("Sport Two", "Hide").click());
    expect(org.changes[2].view).toMatchObject({ favoriteChannelIds: [], hiddenChannelIds: ["c2"] });
  });

  it("an earlier change's failure after a later change was answered leaves the later view and no error", async () => {
    await act(async () => button("News One", "Favorite").click());
    await act(async () => button("Sport Two", "Favorite").click());
    const [first, second] = org.changes;
    second.answer.resolve(second.view);
    await settle();
    first.answer.reject("The account list could not be updated.");
    await settle();
    expect([rowButtons("News One")[0], rowButtons("Sport Two")[0]]).toEqual(["Unfavorite", "Unfavorite"]);
    expect(drawn.container.querySelector(".error-line")).toBeNull();
  });

  it("a failed change stays shown while the sort is written, and a failed sort write while the view changes", async () => {
    const categories = drawn.container.querySelector("select")!;
    const chooseCategories = (value: string) =>
      act(async () => {
        categories.value = value;
        categories.dispatchEvent(new Event("change", { bubbles: true }));
      });
    await act(async () => button("News One", "Favorite").click());
    org.changes[0].answer.reject("The account list could not be updated.");
    await settle();
    await chooseCategories("az");
    await settle();
    expect(stores().prefs.get("settings.device.liveSort.v1")).toMatchObject({ categories: "az" });
    expect(drawn.container.querySelector(".error-line")?.textContent).toBe("The account list could not be updated.");

    stores().native.on("prefs_set", () => {
      throw "Could not write prefs file: Permission denied";
    });
    await chooseCategories("source");
    await settle();
    await act(async () => button("Sport Two", "Hide").click());
    expect(drawn.container.querySelector(".error-line")?.textContent).toBe("Could not write prefs file: Permission denied");
  });

  it("a failed change shows again once a failed sort write over it is stored", async () => {
    const categories = drawn.container.querySelector("select")!;
    const chooseCategories = (value: string) =>
      act(async () => {
        categories.value = value;
        categories.dispatchEvent(new Event("change", { bubbles: true }));
      });
    await act(async () => button("News One", "Favorite").click());
    org.changes[0].answer.reject("The account list could not be updated.");
    await settle();
    stores().native.on("prefs_set", () => {
      throw "Could not write prefs file: Permission denied";
    });
    await chooseCategories("az");
    await settle();
    expect(drawn.container.querySelector(".error-line")?.textContent).toBe("Could not write prefs file: Permission denied");
    stores().native.on("prefs_set", () => null);
    await chooseCategories("source");
    await settle();
    expect(drawn.container.querySelector(".error-line")?.textContent).toBe("The account list could not be updated.");
  });

  it("two presses before a redraw each build on the newest view", async () => {
    await act(async () => {
      button("News One", "Favorite").click();
      button("Sport Two", "Hide").click();
    });
    expect(org.changes.map((c) => c.view)).toEqual([
      expect.objectContaining({ favoriteChannelIds: ["c1"], hiddenChannelIds: [] }),
      expect.objectContaining({ favoriteChannelIds: ["c1"], hiddenChannelIds: ["c2"] }),
    ]);
  });
});

const useAccountProfile = (id: string) =>
  setSession({ signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId: id, profileName: id });

function names(title: string): string[] {
  const section = [...drawn.container.querySelectorAll("section.settings-section")].find((s) => s.querySelector("h2")?.textContent === title);
  return [...(section?.querySelectorAll("li > span") ?? [])].map((s) => s.textContent ?? "");
}

describe("Live TV settings on a profile change while it stays drawn", () => {
  beforeEach(async () => {
    await drawn.unmount();
    org.views = { p1: { favoriteCategories: ["Sports", "News"] }, p2: { favoriteCategories: ["Kids"] } };
    useAccountProfile("p1");
    drawn = await draw(createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(LiveTvSettingsScreen)));
    await settle();
  });

  it("shows the next profile's lists", async () => {
    expect(names("Favorite categories")).toEqual(["Sports", "News"]);
    await act(async () => useAccountProfile("p2"));
    await settle();
    expect(names("Favorite categories")).toEqual(["Kids"]);
  });

  it("hands the store nothing of the previous profile's lists for the next profile", async () => {
    const remove = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === "Remove")!;
    // a press that comes before the screen has drawn the switch
    await act(async () => {
      useAccountProfile("p2");
      remove.click();
    });
    await settle();
    const removeKids = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === "Remove");
    await act(async () => removeKids?.click());
    expect(org.changes.map((c) => [c.profileId, c.view.favoriteCategories])).toEqual([["p2", []]]);
  });
});
