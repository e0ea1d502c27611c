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
import { LiveTvSettingsScreen } from "./LiveTvSettingsScreen";

const org = vi.hoisted(() => ({ changes: [] as { view: LiveView; answer: Deferred<LiveView> }[] }));

vi.mock("../live/liveOrgStore", () => ({
  pull: async (): Promise<LiveView> => ({ v: 1, favoriteCategories: [], hiddenCategories: [], favoriteChannelIds: [], hiddenChannelIds: [] }),
  change: (view: LiveView) => {
    const answer = deferred<LiveView>();
    org.changes.push({ view, answer });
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

useNativeStores();
let drawn: Drawn;

beforeEach(async () => {
  org.changes = [];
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
