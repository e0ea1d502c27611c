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
