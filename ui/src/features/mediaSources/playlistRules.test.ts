import { describe, expect, it } from "vitest";
import { useNativeStores } from "../../shared/testing/nativeStores";
import type { PlaylistRow } from "../playlists/playlists";
import { currentToasts, resetToasts } from "../../shared/toasts";
import { runForceUpdate, setPlaylistRoles } from "./playlistOps";
import {
  createRequestOf,
  FRESH_DRAFT,
  guideHoursOf,
  guideTimerSavedText,
  mediaSourceCount,
  menuPlacement,
  playlistRoleActions,
  playlistRowLine,
  playlistTypeLabel,
  validateRequestOf,
  validationOf,
} from "./playlistRules";

const stores = useNativeStores();

function row(over: Partial<PlaylistRow>): PlaylistRow {
  return { id: 1, name: "P", playlistType: "xc_api", isActive: true, isPrimaryLiveTv: false, enabledAsMediaSource: false, catalogCached: false, ...over };
}

const filled = { ...FRESH_DRAFT, url: " http://panel:8080 ", username: " ann ", password: " pw ", name: "  ", vodCatalog: true };

describe("add form", () => {
  it("sends the login untrimmed to the check and trimmed to the add", () => {
    expect(validateRequestOf(filled, "xc", "account")).toEqual({ playlistType: "xc_api", url: "http://panel:8080", username: " ann ", password: " pw " });
    expect(createRequestOf(filled, "xc", "account")).toEqual({
      request: { playlistType: "xc_api", url: "http://panel:8080", username: "ann", password: "pw", name: null, makePrimary: true, vodCatalog: true },
    });
  });

  it("sends no login and no catalogue flag from the provider link tab, whatever the hidden fields hold", () => {
    expect(createRequestOf(filled, "xc", "link")).toMatchObject({ request: { username: null, password: null, vodCatalog: false } });
    expect(createRequestOf(filled, "m3u", "link")).toMatchObject({ request: { playlistType: "generic_m3u", username: null, vodCatalog: false } });
  });

  it.each([
    [{ ...filled, url: "  " }, "xc", "account", "URL is required"],
    [{ ...filled, password: "  " }, "xc", "account", "Xtream needs a server URL, username, and password"],
    [{ ...filled, username: "" }, "xc", "account", "Xtream needs a server URL, username, and password"],
  ] as const)("refuses an incomplete form %#", (draft, kind, tab, text) => {
    expect(createRequestOf(draft, kind, tab)).toEqual({ refused: text });
  });

  it.each([
    [{ ok: true, detail: "Active", baseUrlHint: "panel:8080", error: null }, { ok: true, line: "Active · panel:8080" }],
    [{ ok: true, detail: null, baseUrlHint: null, error: null }, { ok: true, line: "OK" }],
    [{ ok: false, detail: null, baseUrlHint: null, error: "Bad login" }, { ok: false, line: "Bad login" }],
    [{ ok: false, detail: null, baseUrlHint: null, error: null }, { ok: false, line: "Validate failed" }],
  ])("check line %#", (answer, expected) => {
    expect(validationOf(answer)).toEqual(expected);
  });
});

describe("rows and roles", () => {
  it.each([
    [" M3U_LOCAL ", "M3U file · this device"],
    ["generic_m3u", "Generic M3U"],
    ["vod", "Xtream Codes · VOD"],
    ["xc_api", "Xtream Codes"],
    ["stalker", "stalker"],
  ])("labels %s", (type, label) => {
    expect(playlistTypeLabel(type)).toBe(label);
  });

  it.each([
    [{ isPrimaryLiveTv: true, enabledAsMediaSource: true }, { setPrimary: false, setSecondary: false, removeSecondary: false }],
    [{ isPrimaryLiveTv: false, enabledAsMediaSource: true }, { setPrimary: true, setSecondary: false, removeSecondary: true }],
    [{ isPrimaryLiveTv: false, enabledAsMediaSource: false }, { setPrimary: true, setSecondary: true, removeSecondary: false }],
  ])("role actions %#", (r, expected) => {
    expect(playlistRoleActions(r)).toEqual(expected);
  });

  it.each([
    [row({ isPrimaryLiveTv: true, enabledAsMediaSource: true, catalogCached: true }), "Xtream Codes · Primary · catalog cached"],
    [row({ enabledAsMediaSource: true, isActive: false }), "Xtream Codes · Secondary · inactive · catalog not cached"],
    [row({ playlistType: "generic_m3u" }), "Generic M3U · direct URLs"],
  ])("row line %#", (r, expected) => {
    expect(playlistRowLine(r)).toBe(expected);
  });

  it("counts active media sources only", () => {
    expect(mediaSourceCount([row({ enabledAsMediaSource: true }), row({ enabledAsMediaSource: true, isActive: false }), row({})])).toBe(1);
  });
});

describe("guide timer", () => {
  it.each([
    ["500", 168],
    ["-3", 0],
    ["", 24],
    ["abc", 24],
    ["12.9", 12],
  ])("hours %j become %i", (text, hours) => {
    expect(guideHoursOf(text)).toBe(hours);
  });

  it("says when the timer is off", () => {
    expect(guideTimerSavedText(0)).toBe("Saved. Automatic EPG refresh is off. Use Force update when you want a full refresh.");
    expect(guideTimerSavedText(6)).toBe("Saved 6h. Only the programme guide refreshes on this timer.");
  });
});

describe("action menu placement", () => {
  const viewport = { width: 1000, height: 800 };
  it.each([
    ["near the bottom with room above it opens upwards", { top: 700, bottom: 730, right: 900 }, 200, { top: 494, right: 100 }],
    ["with room below it opens downwards", { top: 100, bottom: 130, right: 900 }, 200, { top: 136, right: 100 }],
    ["without room either way it opens downwards", { top: 150, bottom: 180, right: 998 }, 700, { top: 186, right: 8 }],
  ])("%s", (_name, button, height, expected) => {
    expect(menuPlacement(button, height, viewport)).toEqual(expected);
  });
});

describe("role changes", () => {
  it("fetches the catalogue of a new media source that has none, and answers a fresh list", async () => {
    const changed = [row({ id: 7, enabledAsMediaSource: true, catalogCached: false })];
    const fresh = [row({ id: 7, enabledAsMediaSource: true, catalogCached: true })];
    stores().native.on("playlists_set_roles", () => changed).on("playlists_sync_catalog", () => null).on("playlists_list", () => fresh);
    expect(await setPlaylistRoles({ id: 7, enabledAsMediaSource: true })).toEqual(fresh);
    expect(stores().native.callsOf("playlists_sync_catalog")[0].args).toEqual({ xcapiId: 7 });
  });

  it.each([
    ["a cached catalogue", { id: 7, enabledAsMediaSource: true }, row({ id: 7, enabledAsMediaSource: true, catalogCached: true })],
    ["a Primary change", { id: 7, isPrimaryLiveTv: true }, row({ id: 7, enabledAsMediaSource: true, isPrimaryLiveTv: true })],
    ["an inactive playlist", { id: 7, enabledAsMediaSource: true }, row({ id: 7, enabledAsMediaSource: true, isActive: false })],
  ])("fetches nothing for %s", async (_name, change, answered) => {
    stores().native.on("playlists_set_roles", () => [answered]);
    expect(await setPlaylistRoles(change)).toEqual([answered]);
    expect(stores().native.callsOf("playlists_sync_catalog")).toHaveLength(0);
  });

  it("keeps the first list when the catalogue fetch fails", async () => {
    const changed = [row({ id: 7, enabledAsMediaSource: true })];
    stores().native.on("playlists_set_roles", () => changed).on("playlists_sync_catalog", () => {
      throw "panel down";
    });
    expect(await setPlaylistRoles({ id: 7, enabledAsMediaSource: true })).toEqual(changed);
  });
});

describe("force update", () => {
  it.each<[string, () => Promise<unknown>, string | null]>([
    ["a finished update", async () => "done", null],
    ["a failed update", async () => Promise.reject("Panel unreachable"), "Panel unreachable"],
  ])("clears an earlier error line before it runs; %s", async (_what, outcome, errorAfter) => {
    resetToasts();
    let error: string | null = "Earlier failure";
    const updating: (number | null)[] = [];
    const seen: { full: boolean; error: string | null }[] = [];
    await runForceUpdate(
      { id: 4, isPrimaryLiveTv: true },
      { updating: (id) => updating.push(id), error: (text) => (error = text) },
      async (_id, full) => {
        seen.push({ full, error });
        return outcome();
      },
    );
    expect(seen).toEqual([{ full: true, error: null }]);
    expect(error).toBe(errorAfter);
    expect(updating).toEqual([4, null]);
    const toasts = currentToasts().map((t) => [t.title, t.message]);
    expect(toasts).toEqual(errorAfter ? [["Force Update", errorAfter]] : []);
  });
});
