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

const drawHandler = (onListening?: () => void) =>
  draw(createElement(MemoryRouter, { initialEntries: ["/"] }, createElement(DeepLinkHandler, { onListening }), createElement(Where)));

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

  it("holds a link handed over while the start links are still asked for, and routes it after them", async () => {
    const { native } = stores();
    const start = deferred<unknown>();
    const checks = [deferred<unknown>(), deferred<unknown>()];
    let check = 0;
    native
      .on("plugin:deep-link|get_current", () => start.promise)
      .on("auth_get_status", () => checks[check++].promise);
    const listening = vi.fn();
    const drawn = await drawHandler(listening);
    let heard = 0;
    await act(async () => void (heard = native.emit("deep-link://new-url", ["brivanta://search?q=dune"])));
    expect(heard).toBe(1);
    start.resolve(["brivanta://detail/abc"]);
    await settle();
    // Only the start link's session check is out; the page is not ready before it is taken in.
    expect([path, check, sessionStorage.getItem("brivanta.pendingDeepLink"), listening.mock.calls.length]).toEqual([
      "/",
      1,
      "/detail/abc",
      0,
    ]);
    checks[0].resolve(signedIn);
    await settle();
    expect([path, check, sessionStorage.getItem("brivanta.pendingDeepLink")]).toEqual(["/detail/abc", 2, "/search?q=dune"]);
    checks[1].resolve(signedIn);
    await settle();
    expect([path, sessionStorage.getItem("brivanta.pendingDeepLink"), listening.mock.calls.length]).toEqual([
      "/search?q=dune",
      null,
      1,
    ]);
    await drawn.unmount();
  });

  it("lets go of a link held at start-up once the handler has ended", async () => {
    const { native } = stores();
    const start = deferred<unknown>();
    native.on("plugin:deep-link|get_current", () => start.promise).on("auth_get_status", () => signedIn);
    const drawn = await drawHandler();
    await act(async () => void native.emit("deep-link://new-url", ["brivanta://detail/abc"]));
    await drawn.unmount();
    expect(native.emit("deep-link://new-url", ["brivanta://search?q=dune"])).toBe(0);
    start.resolve(["brivanta://detail/xyz"]);
    await settle();
    expect([path, sessionStorage.getItem("brivanta.pendingDeepLink"), native.callsOf("auth_get_status")]).toEqual(["/", null, []]);
  });
});
