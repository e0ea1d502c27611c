// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, useLocation } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../testing/deferred";
import { draw, settle } from "../testing/dom";
import { MemoryStorage } from "../testing/memoryStorage";
import { useNativeStores } from "../testing/nativeStores";
import { DeepLinkHandler } from "./DeepLinkHandler";

const stores = useNativeStores();
const signedIn = { signedIn: true, sessionKind: "account", profileId: "p1" };

let path = "";
function Where() {
  const location = useLocation();
  path = location.pathname + location.search;
  return null;
}

const drawHandler = () =>
  draw(createElement(MemoryRouter, { initialEntries: ["/"] }, createElement(DeepLinkHandler), createElement(Where)));

describe("deep links while the program runs", () => {
  beforeEach(() => vi.stubGlobal("sessionStorage", new MemoryStorage()));
  afterEach(() => document.body.replaceChildren());

  it("routes the addresses of one event in their order, also when the first one's session check is slow", async () => {
    const { native } = stores();
    const slow = deferred<unknown>();
    let checks = 0;
    native.on("plugin:deep-link|get_current", () => null).on("auth_get_status", () => (++checks === 1 ? slow.promise : signedIn));
    const drawn = await drawHandler();
    await act(async () => void native.emit("deep-link://new-url", ["brivanta://detail/tmdb:movie:603", "brivanta://search?q=dune"]));
    await settle();
    expect(path).toBe("/");
    slow.resolve(signedIn);
    await settle();
    expect([path, sessionStorage.getItem("brivanta.pendingDeepLink")]).toEqual(["/search?q=dune", null]);
    expect(native.callsOf("auth_get_status")).toHaveLength(2);
    await drawn.unmount();
  });

  it("waits for a profile, and once the handler has ended a late session answer navigates nowhere", async () => {
    const { native } = stores();
    const late = deferred<unknown>();
    native.on("plugin:deep-link|get_current", () => null).on("auth_get_status", () => late.promise);
    const drawn = await drawHandler();
    await act(async () => void native.emit("deep-link://new-url", ["brivanta://detail/abc"]));
    await drawn.unmount();
    late.resolve(signedIn);
    await settle();
    expect([path, sessionStorage.getItem("brivanta.pendingDeepLink")]).toEqual(["/", "/detail/abc"]);
  });
});
