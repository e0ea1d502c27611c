// @vitest-environment happy-dom
import { act, type ComponentType } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../shared/testing/deferred";
import { settle } from "../../shared/testing/dom";
import type { FakeBridge } from "../../shared/testing/fakeBridge";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { AddonsScreen } from "./AddonsScreen";
import { PlaylistsScreen } from "./PlaylistsScreen";
import { ResolversScreen } from "./ResolversScreen";
import { drawScreen, field, lines, press, typeInto, unmountScreens } from "./screenTesting";

const stores = useNativeStores();
afterEach(unmountScreens);

const MANIFEST = "https://streams.example.org/manifest.json";
const ADDON = { id: "e2e", name: "E2E Streams", urlHint: "streams.example.org", packageUrl: MANIFEST, isActive: true, kind: "stream", source: "sync", manageable: true, resources: ["stream"] };
const PANEL = { id: 2, name: "Panel B", playlistType: "xc_api", isActive: true, isPrimaryLiveTv: false, enabledAsMediaSource: false, catalogCached: true };

interface Case {
  name: string;
  screen: ComponentType;
  world: (native: FakeBridge) => void;
  act: () => Promise<void>;
  shows: string;
}

const unreachable = () => {
  throw "Cloud service unreachable";
};

describe("a change's line replaces a failed load's error", () => {
  it.each<Case>([
    {
      name: "a failed preview",
      screen: AddonsScreen,
      world: (native) => {
        native.on("thirdparties_list", unreachable);
        native.on("addons_preview_manifest", () => ({ ok: false, error: null }));
      },
      act: async () => {
        await typeInto(field("Manifest URL"), MANIFEST);
        await press("Preview");
      },
      shows: "Preview failed",
    },
    {
      name: "a refused resolver key",
      screen: ResolversScreen,
      world: (native) => {
        native.on("resolvers_list", unreachable);
        native.on("resolvers_providers", () => []);
        native.on("thirdparties_list", () => []);
        native.on("resolvers_upsert", () => {
          throw "The auth apikey is invalid";
        });
      },
      act: async () => {
        await press("Add resolver");
        await typeInto(field("API key"), "bad-key-0000");
        await press("Save");
      },
      shows: "The auth apikey is invalid",
    },
    {
      name: "a file chooser closed without a file",
      screen: PlaylistsScreen,
      world: (native) => {
        native.on("playlists_list", unreachable);
        native.on("playlists_import_local", () => ({ ok: false, error: null }));
      },
      act: async () => {
        await press("Add playlist");
        await press("M3U Playlist");
        await press("Choose a file");
        await press("Choose file");
      },
      shows: "No file selected",
    },
  ])("$name", async ({ screen, world, act, shows }) => {
    world(stores().native);
    await drawScreen(stores().native, screen);
    expect(lines()).toEqual(["Cloud service unreachable"]);
    await act();
    expect(lines()).toEqual([shows]);
  });
});

describe("the lines are cleared when a change starts", () => {
  it.each([
    {
      name: "a role change from the row's menu",
      start: async (native: FakeBridge) => {
        native.on("playlists_set_roles", () => deferred<unknown>().promise);
        await act(async () => document.querySelector<HTMLButtonElement>("button[aria-haspopup=menu]")!.click());
        await settle();
        await press("Set as Secondary");
      },
    },
    {
      name: "Validate",
      start: async (native: FakeBridge) => {
        native.on("playlists_validate", () => deferred<unknown>().promise);
        await press("Add playlist");
        await press("M3U Playlist");
        await typeInto(field("M3U link"), "https://lists.example.org/news.m3u8");
        await press("Validate");
      },
    },
  ])("$name", async ({ start }) => {
    const { native } = stores();
    native.on("playlists_list", () => [PANEL]);
    native.on("playlists_delete", () => {
      throw "Playlist is in use";
    });
    vi.stubGlobal("confirm", () => true);
    await drawScreen(native, PlaylistsScreen);
    await act(async () => document.querySelector<HTMLButtonElement>("button[aria-haspopup=menu]")!.click());
    await settle();
    await press("Delete playlist");
    expect(lines()).toEqual(["Playlist is in use"]);
    await start(native);
    expect(lines()).toEqual([]);
  });
});

describe("a declined confirm", () => {
  it("changes nothing on screen and sends nothing", async () => {
    const { native } = stores();
    const installed = { current: [] as unknown[] };
    native.on("thirdparties_list", () => installed.current);
    native.on("addons_install", () => ((installed.current = [ADDON]), ADDON));
    native.on("addons_delete", () => null);
    vi.stubGlobal("confirm", () => false);
    await drawScreen(native, AddonsScreen);
    await typeInto(field("Manifest URL"), MANIFEST);
    await press("Install");
    expect(lines()).toEqual(["Installed “E2E Streams” → sync packages"]);
    await press("Delete");
    expect(lines()).toEqual(["Installed “E2E Streams” → sync packages"]);
    expect(native.callsOf("addons_delete")).toEqual([]);
  });
});
