// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { settle } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { setSession } from "../../shared/session";
import { currentToasts, resetToasts } from "../../shared/toasts";
import { PlaylistsScreen } from "./PlaylistsScreen";
import { ACCOUNT_STATUS, button, drawScreen, field, lines, press, typeInto, unmountScreens } from "./screenTesting";

const stores = useNativeStores();
afterEach(unmountScreens);

const row = (id: number, name: string, roles: { isPrimaryLiveTv?: boolean; enabledAsMediaSource?: boolean }) => ({
  id,
  name,
  playlistType: "xc_api",
  isActive: true,
  isPrimaryLiveTv: roles.isPrimaryLiveTv ?? false,
  enabledAsMediaSource: roles.enabledAsMediaSource ?? false,
  catalogCached: true,
});
const ROWS = [row(1, "Panel A", { isPrimaryLiveTv: true, enabledAsMediaSource: true }), row(2, "Panel B", { enabledAsMediaSource: true })];

function playlistsWorld() {
  const { native } = stores();
  native.on("playlists_list", () => ROWS);
  return native;
}

async function openFromMenu(rowName: string, entry: string) {
  const actions = [...document.querySelectorAll<HTMLButtonElement>(".item-row")].find((li) => li.textContent?.startsWith(rowName));
  await act(async () => actions!.querySelector<HTMLButtonElement>("button[aria-haspopup=menu]")!.click());
  await settle();
  await press(entry);
}

/** Opens a row's menu and gives its entry that starts with one of `labels`. */
async function menuEntry(rowName: string, ...labels: string[]): Promise<HTMLButtonElement> {
  const actions = [...document.querySelectorAll<HTMLButtonElement>(".item-row")].find((li) => li.textContent?.startsWith(rowName));
  const toggle = actions!.querySelector<HTMLButtonElement>("button[aria-haspopup=menu]")!;
  if (toggle.getAttribute("aria-expanded") !== "true") await act(async () => toggle.click());
  await settle();
  const entry = [...document.querySelectorAll<HTMLButtonElement>("[role=menuitem]")].find((b) => labels.some((l) => b.textContent?.startsWith(l)));
  if (!entry) throw new Error(`no entry ${labels.join(" / ")} for ${rowName}`);
  return entry;
}

/** Presses a row's "Force update" entry when it can be pressed. */
async function pressForceUpdate(rowName: string): Promise<void> {
  const entry = await menuEntry(rowName, "Force update", "Updating…");
  if (!entry.disabled) await act(async () => entry.click());
  else await act(async () => document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })));
  await settle();
}

const dialogTitle = () => document.querySelector(".modal__title")?.textContent ?? null;

describe("one change per press", () => {
  it("two quick presses on Add while the account check runs send one playlists_create", async () => {
    const native = playlistsWorld();
    native.on("playlists_create", ({ request }) => ({ ...row(3, String((request as { name: string }).name), {}), playlistType: "generic_m3u" }));
    await drawScreen(native, PlaylistsScreen);
    await press("Add playlist");
    await press("M3U Playlist");
    await typeInto(field("Playlist name"), "News");
    await typeInto(field("M3U link"), "https://lists.example.org/news.m3u8");
    const gate = deferred<unknown>();
    native.on("auth_get_status", () => gate.promise);
    await press("Add");
    await press("Add");
    gate.resolve(ACCOUNT_STATUS);
    await settle();
    expect(native.callsOf("playlists_create")).toHaveLength(1);
  });
});

/** The M3U form filled for "News"; the account's list holds it once the create has run, which
 * answers as `create` does. */
async function addNewsWith(create: () => unknown) {
  const native = playlistsWorld();
  const stored = { ...row(3, "News", {}), playlistType: "generic_m3u" };
  let created = false;
  native.on("playlists_list", () => (created ? [...ROWS, stored] : ROWS));
  native.on("playlists_create", () => {
    created = true;
    return create();
  });
  await drawScreen(native, PlaylistsScreen);
  await press("Add playlist");
  await press("M3U Playlist");
  await typeInto(field("Playlist name"), "News");
  await typeInto(field("M3U link"), "https://lists.example.org/news.m3u8");
  return native;
}

const rowNames = () => [...document.querySelectorAll(".item-row .item-row__text > span:first-child")].map((el) => el.textContent);
const errorToasts = () => currentToasts().filter((t) => t.kind === "transient" && t.level === "error");

describe("an add that fails after the account stored the playlist", () => {
  afterEach(resetToasts);

  it.each([
    'Playlist "News" (id=3) was saved to the account, but its setup did not finish: HTTP 500 Internal Server Error: down',
    "Playlist id=3 saved but is not Primary \u2014 try Set Primary",
  ])("shows the failure and lists the playlist: %s", async (failure) => {
    const native = await addNewsWith(() => {
      throw failure;
    });
    await press("Add");
    expect(lines()).toEqual([failure]);
    expect(errorToasts().map((t) => [t.title, t.message])).toEqual([["Add playlist", failure]]);
    expect(rowNames()).toEqual(["Panel A", "Panel B", "News"]);
    expect(native.callsOf("playlists_list")).toHaveLength(2);
    // The form stays filled, so "Add" again sends the same playlist, which the account already has.
    expect(field("M3U link").value).toBe("https://lists.example.org/news.m3u8");
  });

  it.each([
    ["the screen has gone", unmountScreens],
    [
      "another profile is in use",
      async () => {
        await act(async () => setSession({ signedIn: true, sessionKind: "account", displayName: "Viewer", profileId: "p2", isKidProfile: false, source: "cloud" }));
      },
    ],
  ])("a failure answering once %s is dropped: no toast, no line, no list read", async (_name, moveOn) => {
    const answer = deferred<unknown>();
    const native = await addNewsWith(() => answer.promise);
    await press("Add");
    await moveOn();
    answer.reject('Playlist "News" (id=3) was saved to the account, but its setup did not finish: HTTP 500 Internal Server Error: down');
    await settle();
    expect(errorToasts()).toEqual([]);
    expect(lines()).toEqual([]);
    expect(native.callsOf("playlists_list")).toHaveLength(1);
  });
});

describe("force update", () => {
  it("a second press while the account check of the first runs starts no second update", async () => {
    const native = playlistsWorld();
    native.on("playlists_run_import", () => "job-1");
    await drawScreen(native, PlaylistsScreen);
    const gate = deferred<unknown>();
    native.on("auth_get_status", () => gate.promise);
    await pressForceUpdate("Panel A");
    await pressForceUpdate("Panel A");
    gate.resolve(ACCOUNT_STATUS);
    await settle();
    expect(native.callsOf("playlists_run_import").map((c) => c.args)).toEqual([{ request: { id: 1, mode: "manual_full" } }]);
  });

  it("each row reads Updating… until its own update has answered", async () => {
    const native = playlistsWorld();
    const answers = new Map<number, Deferred<unknown>>();
    native.on("playlists_run_import", ({ request }) => {
      const answer = deferred<unknown>();
      answers.set(Number((request as { id: number }).id), answer);
      return answer.promise;
    });
    await drawScreen(native, PlaylistsScreen);
    await pressForceUpdate("Panel A");
    await pressForceUpdate("Panel B");
    const label = async (rowName: string) => (await menuEntry(rowName, "Force update", "Updating…")).firstElementChild?.textContent;
    expect(await label("Panel A")).toBe("Updating…");
    answers.get(1)!.resolve("job-a");
    await settle();
    expect(await label("Panel B")).toBe("Updating…");
    expect(await label("Panel A")).toBe("Force update");
    answers.get(2)!.reject("Update already running for this playlist");
    await settle();
    expect(await label("Panel B")).toBe("Force update");
    expect(lines()).toEqual(["Update already running for this playlist"]);
  });
});

/** Panel A's guide timer dialog open, stored at 12 hours, whose save waits for the test. */
async function timerWithHeldSave() {
  const native = playlistsWorld();
  native.on("playlists_get_interval", () => 12);
  const saved = deferred<unknown>();
  native.on("playlists_set_interval", () => saved.promise);
  await drawScreen(native, PlaylistsScreen);
  await openFromMenu("Panel A", "Guide timer");
  return { native, saved };
}

describe("a dialog keeps its playlist", () => {
  it("the details dialog shows only its own playlist's answer", async () => {
    const native = playlistsWorld();
    const answers = new Map<number, Deferred<unknown>>();
    native.on("playlists_info", ({ id }) => {
      const answer = deferred<unknown>();
      answers.set(Number(id), answer);
      return answer.promise;
    });
    await drawScreen(native, PlaylistsScreen);
    await openFromMenu("Panel A", "Playlist details");
    await press("Close");
    await openFromMenu("Panel B", "Playlist details");
    const info = (name: string, status: string) => ({ ...ROWS[0], name, status, baseUrlHint: null, allowedOutputFormats: [], detail: null, error: null });
    answers.get(1)!.resolve(info("Panel A", "Expired"));
    answers.get(2)!.reject("Panel unreachable");
    await settle();
    expect(dialogTitle()).toBe("Panel B");
    expect(document.body.textContent).toContain("Panel unreachable");
    expect(document.body.textContent).not.toContain("Expired");
  });

  it("Cancel before the timer's save is sent saves nothing", async () => {
    const native = playlistsWorld();
    native.on("playlists_get_interval", () => 12);
    native.on("playlists_set_interval", () => null);
    await drawScreen(native, PlaylistsScreen);
    await openFromMenu("Panel A", "Guide timer");
    const gate = deferred<unknown>();
    native.on("auth_get_status", () => gate.promise);
    await press("Save");
    await press("Cancel");
    gate.resolve(ACCOUNT_STATUS);
    await settle();
    expect(native.callsOf("playlists_set_interval")).toEqual([]);
  });

  it("a timer save that answers after its dialog closed leaves the next row's dialog open and idle", async () => {
    const { native, saved } = await timerWithHeldSave();
    await press("Save");
    await press("Cancel");
    await openFromMenu("Panel B", "Guide timer");
    saved.resolve(null);
    await settle();
    expect(dialogTitle()).toBe("Guide timer");
    expect(button("Save").disabled).toBe(false);
    expect(native.callsOf("playlists_set_interval").map((c) => c.args)).toEqual([{ id: 1, intervalHours: 12 }]);
  });
});

/**
 * Types into a number field as the window does: each key adds to what the field shows, a
 * number half typed reads as "" with a bad input, and what the page writes back replaces it.
 */
async function typeKeys(input: HTMLInputElement, keys: string): Promise<void> {
  let shown = "";
  for (const key of [...keys, ...(keys === "" ? [""] : [])]) {
    shown += key;
    const complete = shown === "" || Number.isFinite(Number(shown));
    Object.defineProperty(input, "validity", { configurable: true, get: () => ({ badInput: !complete }) });
    const sent = complete ? shown : "";
    await typeInto(input, sent);
    if (input.value !== sent) shown = input.value;
  }
}

describe("the guide timer's hours field", () => {
  it.each([
    ["-3", "0"],
    ["500", "168"],
    ["", "24"],
  ])("typing %j shows %s", async (keys, shows) => {
    const native = playlistsWorld();
    native.on("playlists_get_interval", () => 12);
    await drawScreen(native, PlaylistsScreen);
    await openFromMenu("Panel A", "Guide timer");
    const hours = field("Hours");
    await typeKeys(hours, keys);
    expect(hours.value).toBe(shows);
  });
});

describe("the guide timer's hours are the stored value", () => {
  it.each([
    // Save pressed while the stored hours are on their way sends nothing over them.
    ["Save before the read", async () => press("Save"), "6", 6],
    // Hours typed while the read is on their way are what Save sends, not the late read.
    ["hours typed before the read", async () => typeInto(field("Hours"), "12"), "12", 12],
  ])("%s", async (_, before, shows, sent) => {
    const native = playlistsWorld();
    const stored = deferred<unknown>();
    native.on("playlists_get_interval", () => stored.promise);
    native.on("playlists_set_interval", () => null);
    await drawScreen(native, PlaylistsScreen);
    await openFromMenu("Panel A", "Guide timer");
    await before();
    expect(native.callsOf("playlists_set_interval")).toEqual([]);

    stored.resolve(6);
    await settle();
    expect(field("Hours").value).toBe(shows);
    await press("Save");
    expect(native.callsOf("playlists_set_interval").map((c) => c.args)).toEqual([{ id: 1, intervalHours: sent }]);
  });
});

describe("the guide timer's save", () => {
  it("holds the hours field while the save runs and gives it back when the save fails", async () => {
    const { native, saved } = await timerWithHeldSave();
    await typeInto(field("Hours"), "6");
    await press("Save");
    expect(native.callsOf("playlists_set_interval").map((c) => c.args)).toEqual([{ id: 1, intervalHours: 6 }]);
    expect(field("Hours").disabled).toBe(true);
    expect(button("Save").disabled).toBe(true);

    saved.reject("Playlist not found");
    await settle();
    expect(dialogTitle()).toBe("Guide timer");
    expect(field("Hours").disabled).toBe(false);
    expect(field("Hours").value).toBe("6");
  });
});

describe("the row menu and the guide timer's account check", () => {
  const escape = () => act(async () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));

  it("a Refresh pressed from the keyboard closes an open menu, whose row is drawn anew", async () => {
    const native = playlistsWorld();
    await drawScreen(native, PlaylistsScreen);
    await menuEntry("Panel A", "Playlist details");
    expect(document.querySelectorAll("[role=menuitem]").length).toBeGreaterThan(0);
    const refresh = [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Refresh")!;
    await act(async () => refresh.click());
    await settle();
    expect(native.callsOf("playlists_list")).toHaveLength(2);
    expect(document.querySelectorAll("[role=menuitem]")).toHaveLength(0);
  });

  it.each([
    ["Escape", async () => escape()],
    ["the details of another row", async () => openFromMenu("Panel B", "Playlist details")],
  ])("the timer's dialog does not open when %s came during its account check", async (_name, meanwhile) => {
    const native = playlistsWorld();
    native.on("playlists_get_interval", () => 12);
    native.on("playlists_info", () => new Promise(() => {}));
    await drawScreen(native, PlaylistsScreen);
    const gate = deferred<unknown>();
    native.on("auth_get_status", () => gate.promise);
    await openFromMenu("Panel A", "Guide timer");
    await meanwhile();
    gate.resolve(ACCOUNT_STATUS);
    await settle();
    expect(document.body.textContent).not.toContain("Hours between automatic EPG refresh");
  });
});
