// @vitest-environment happy-dom
// The Catalogs screen while a write is on its way and while the profile in use changes.
import { act, createElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ROUTER_FUTURE } from "../../shared/routing";
import { setSession } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { holdPrefsWrites, useNativeStores, type HeldWrite } from "../../shared/testing/nativeStores";
import { CatalogSettingsScreen } from "./CatalogSettingsScreen";

const stores = useNativeStores();
let drawn: Drawn;

const card = (id: string) => ({ id, title: id, poster: null, backdrop: null, year: 2020, type: "movie", overview: "", tmdb: "1", imdb: null });
const rowsOf = (...ids: string[]) => ids.map((id) => ({ id: `provider:${id}`, title: id, items: [card(`tmdb:movie:${id}`)] }));
const HOME: Record<string, ReturnType<typeof rowsOf>> = { p1: rowsOf("Alpha", "Beta", "Gamma"), p2: rowsOf("Delta", "Echo") };

let inUse = "p1";
/** The profile the native side and the page both name; the screen is drawn again as the
 * layout above it would be. */
async function useProfile(id: string): Promise<void> {
  inUse = id;
  await act(async () => setSession({ signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId: id, profileName: id }));
  await drawn.redraw(screen());
}

const screen = () => createElement(MemoryRouter, { future: ROUTER_FUTURE }, createElement(CatalogSettingsScreen));
const text = () => drawn.container.textContent ?? "";
const shownRows = () => [...drawn.container.querySelectorAll(".settings-order li")].map((li) => `${li.querySelector("input")!.checked ? "" : "-"}${li.textContent!.replace(/UpDown$/, "")}`);
const rowControls = () => [...drawn.container.querySelectorAll<HTMLInputElement | HTMLButtonElement>(".settings-order input, .settings-order button")];
const buttonNamed = (name: string) => [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === name)!;
const click = (el: HTMLElement) => act(async () => el.click());
const catalogKey = (id: string) => `settings.profile.${id}.catalog.v1`;

/** prefs_set for the catalog layout waits for the test; every other key is answered at once. */
let writes: HeldWrite[];

beforeEach(async () => {
  const { native } = stores();
  inUse = "p1";
  native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", displayName: "Ann", profileId: inUse, profileName: inUse, isKidProfile: false }));
  native.on("home_fetch", () => ({ rows: HOME[inUse], partial: false }));
  native.on("home_fetch_hero", () => {
    throw "no hero";
  });
  writes = holdPrefsWrites(stores(), (key) => key.endsWith(".catalog.v1"));
  setSession({ signedIn: true, sessionKind: "account", displayName: "Ann", isKidProfile: false, source: "cloud", profileId: "p1", profileName: "p1" });
  drawn = await draw(screen());
  await settle();
});

afterEach(() => drawn.unmount());

describe("the Catalogs screen", () => {
  it.each([
    ["Save", { order: ["provider:Beta", "provider:Alpha", "provider:Gamma"], hidden: [] }, ["Beta", "Alpha", "Gamma"], "Catalog layout saved."],
    ["Reset", { order: [], hidden: [] }, ["Alpha", "Beta", "Gamma"], "Reset to the default Home order."],
  ])("while a %s is written the rows wait, and what it lands with is what is shown", async (press, written, after, note) => {
    await click(drawn.container.querySelectorAll<HTMLButtonElement>(".settings-order button")[1]); // Down on Alpha
    expect(shownRows()).toEqual(["Beta", "Alpha", "Gamma"]);
    await click(buttonNamed(press));
    expect(text()).toContain("Saving…");
    expect(rowControls().every((c) => c.disabled)).toBe(true);
    // a tick and a move tried while the write is on its way change nothing
    await click(drawn.container.querySelector<HTMLInputElement>(".settings-order input")!);
    await click(drawn.container.querySelectorAll<HTMLButtonElement>(".settings-order button")[1]);
    writes[0].answer.resolve(null);
    await settle();
    expect(writes.map((w) => [w.key, w.value])).toEqual([[catalogKey("p1"), written]]);
    expect(shownRows()).toEqual(after);
    expect(text()).toContain(note);
    // once it has landed the rows can be edited again
    await click(drawn.container.querySelector<HTMLInputElement>(".settings-order input")!);
    expect(shownRows()[0]).toBe(`-${after[0]}`);
  });

  it("a Save whose profile is left while it runs ends there; the next profile's rows load and save under its own key", async () => {
    await click(buttonNamed("Save"));
    expect(text()).toContain("Saving…");
    const home = deferred<unknown>();
    stores().native.on("home_fetch", () => home.promise);
    await useProfile("p2");
    expect(text()).not.toContain("Saving…");
    expect(text()).toContain("Loading catalogs…");
    expect(shownRows()).toEqual([]);
    home.resolve({ rows: HOME.p2, partial: false });
    await settle();
    expect(shownRows()).toEqual(["Delta", "Echo"]);
    // the first profile's write landing late changes nothing here
    writes[0].answer.resolve(null);
    await settle();
    expect([shownRows(), text().includes("Catalog layout saved.")]).toEqual([["Delta", "Echo"], false]);

    await click(drawn.container.querySelector<HTMLInputElement>(".settings-order input")!);
    await click(buttonNamed("Save"));
    expect(writes.map((w) => [w.key, w.value])).toEqual([
      [catalogKey("p1"), { order: ["provider:Alpha", "provider:Beta", "provider:Gamma"], hidden: [] }],
      [catalogKey("p2"), { order: ["provider:Delta", "provider:Echo"], hidden: ["provider:Delta"] }],
    ]);
  });
});
