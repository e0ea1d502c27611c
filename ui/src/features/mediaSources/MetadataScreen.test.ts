// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import { settle } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { MetadataScreen } from "./MetadataScreen";
import { drawScreen, lines, pageText, press, unmountScreens } from "./screenTesting";

const stores = useNativeStores();
afterEach(unmountScreens);

const TRAKT = { id: 5, name: "trakt", isActive: false, hasToken: true };
const SIMKL = { id: 6, name: "simkl", isActive: false, hasToken: true };

/** Both trackers connected and off; turning one on is refused. */
function trackersWorld() {
  const { native } = stores();
  native.on("metadatas_list", () => [TRAKT, SIMKL]);
  native.on("metadata_connect_pending", () => null);
  native.on("metadata_set_active", () => {
    throw "Tracker service unreachable";
  });
  return native;
}

const simklShown = () => pageText().includes("Simkl") && document.querySelectorAll(".btn--danger").length === 2;

describe("tracker connections", () => {
  it("the list read again after a failed Enable is dropped once a later change answered its own list", async () => {
    const native = trackersWorld();
    await drawScreen(native, MetadataScreen);
    const reread = deferred<unknown>();
    native.on("metadatas_list", () => reread.promise);
    native.on("metadata_delete", () => [TRAKT]);
    vi.stubGlobal("confirm", () => true);
    await press("Enable");
    expect(lines()).toEqual(["Tracker service unreachable"]);
    await act(async () => document.querySelectorAll<HTMLButtonElement>(".btn--danger")[1].click()); // Delete simkl
    await settle();
    expect(simklShown()).toBe(false);
    reread.resolve([TRAKT, SIMKL]);
    await settle();
    expect(simklShown()).toBe(false);
  });

  it("a declined confirm leaves the lines as they were", async () => {
    const native = trackersWorld();
    await drawScreen(native, MetadataScreen);
    await press("Enable");
    vi.stubGlobal("confirm", () => false);
    await press("Delete");
    expect(lines()).toEqual(["Tracker service unreachable"]);
    expect(native.callsOf("metadata_delete")).toEqual([]);
  });
});

const LOGIN = { provider: "trakt", userCode: "ABCD-1234", verificationUrl: "https://trakt.tv/activate", intervalSecs: 2, expiresIn: 600 };

describe("a pending tracker sign-in", () => {
  afterEach(() => vi.useRealTimers());

  it("is picked up when the screen opens even though the list cannot be read", async () => {
    const { native } = stores();
    native.on("metadatas_list", () => {
      throw "HTTP 503 Service Unavailable: maintenance";
    });
    native.on("metadata_connect_pending", () => LOGIN);
    native.on("metadata_connect_poll", () => ({ status: "pending", message: null, items: [] }));
    await drawScreen(native, MetadataScreen);
    expect(lines()).toEqual(["HTTP 503 Service Unavailable: maintenance"]);
    expect(pageText()).toContain("ABCD-1234");
    expect(pageText()).toContain("Waiting for approval…");
  });

  it("shows after Cancel the connection that the poll out at the time saved", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { native } = stores();
    const world = { rows: [] as object[] };
    native.on("metadatas_list", () => world.rows);
    native.on("metadata_connect_pending", () => LOGIN);
    const poll = deferred<unknown>();
    native.on("metadata_connect_poll", () => poll.promise);
    native.on("metadata_connect_cancel", () => null);
    await drawScreen(native, MetadataScreen);
    await act(async () => vi.advanceTimersByTime(2000));
    expect(native.callsOf("metadata_connect_poll")).toHaveLength(1);
    await act(async () => [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Cancel")!.click());
    await settle();
    // The poll out at the time finishes the sign-in and saves the connection.
    world.rows = [{ id: 5, name: "trakt", isActive: true, hasToken: true }];
    poll.resolve({ status: "connected", message: null, items: world.rows });
    await settle();
    expect(pageText()).not.toContain("ABCD-1234");
    expect(pageText()).toContain("Active tracker: trakt");
  });
});
