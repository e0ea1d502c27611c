// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { settle } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { AddonsScreen } from "./AddonsScreen";
import { drawScreen, field, pageText, press, typeInto, unmountScreens } from "./screenTesting";

const stores = useNativeStores();
afterEach(unmountScreens);

const MANIFEST = "https://streams.example.org/manifest.json";
const ADDON = { id: "e2e", name: "E2E Streams", urlHint: "streams.example.org", packageUrl: MANIFEST, isActive: true, kind: "stream", source: "sync", manageable: true, resources: ["stream"] };

describe("the newest list load wins", () => {
  it("a Refresh pressed during Install that answers last does not hide the new add-on", async () => {
    const { native } = stores();
    const lists: Deferred<unknown>[] = [];
    native.on("thirdparties_list", () => {
      const answer = deferred<unknown>();
      lists.push(answer);
      return answer.promise;
    });
    const installed = deferred<unknown>();
    native.on("addons_install", () => installed.promise);
    await drawScreen(native, AddonsScreen);
    lists[0].resolve([]);
    await settle();
    await typeInto(field("Manifest URL"), MANIFEST);
    await press("Install");
    await press("Refresh");
    installed.resolve(ADDON);
    await settle();
    expect(lists).toHaveLength(3);
    lists[2].resolve([ADDON]); // the reload after the install
    await settle();
    lists[1].resolve([]); // the Refresh, read before the install was stored
    await settle();
    expect(pageText()).toContain("stream · sync · active");
    expect(pageText()).not.toContain("No sync packages yet");
  });
});

describe("a list that cannot be read", () => {
  it("shows the failure text instead of saying the account has no add-ons", async () => {
    const { native } = stores();
    native.on("thirdparties_list", () => {
      throw "HTTP 503 Service Unavailable: {\"success\":false,\"message\":\"maintenance\"}";
    });
    await drawScreen(native, AddonsScreen);
    expect(pageText().split("HTTP 503 Service Unavailable")).toHaveLength(2); // shown once
    expect(pageText()).not.toContain("No sync packages yet");
  });
});
