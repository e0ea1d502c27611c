// @vitest-environment happy-dom
import { act, createElement } from "react";
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppRoutes } from "../../routes/AppRoutes";
import { deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";

const stores = useNativeStores();

let go: NavigateFunction;
let path = "";
function Navigator() {
  go = useNavigate();
  path = useLocation().pathname;
  return null;
}

async function open(at: string): Promise<Drawn> {
  const drawn = await draw(createElement(MemoryRouter, { initialEntries: [at] }, createElement(Navigator), createElement(AppRoutes)));
  await settle(20);
  return drawn;
}

const profile = (id: string, name: string) => ({ profileId: id, profileName: name, isKidProfile: false, isDefault: id === "p1", pinEnabled: false, language: null, avatarId: null });

function accountWithTwoProfiles() {
  return stores()
    .native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p1", profileName: "One", email: "a@b.c" }))
    .on("auth_list_profiles", () => [profile("p1", "One"), profile("p2", "Two")])
    .on("auth_list_avatars", () => [])
    .on("cache_clear", () => ({ removed: 0, scope: "profile" }));
}

afterEach(() => document.body.replaceChildren());

beforeAll(async () => {
  await Promise.all([import("../../routes/areas/frame"), import("../../routes/areas/account"), import("../../routes/areas/settings")]);
});

describe("profile management while the user moves on", () => {
  it("a profile choice answered after the screen was left still takes the profile but leads nowhere", async () => {
    const native = accountWithTwoProfiles();
    const choice = deferred<unknown>();
    native.on("auth_select_profile", () => choice.promise);
    const drawn = await open("/settings/profiles");
    const tile = drawn.container.querySelector<HTMLButtonElement>('button[data-profile-id="p2"]');
    expect(tile).not.toBeNull();
    await act(async () => tile!.click());
    await settle();
    expect(native.callsOf("auth_select_profile")).toHaveLength(1);
    await act(async () => go("/settings"));
    await settle(20);
    expect(path).toBe("/settings");
    native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: "p2", profileName: "Two", email: "a@b.c" }));
    await act(async () => choice.resolve({ signedIn: true, sessionKind: "account", profileId: "p2", profileName: "Two" }));
    await settle(20);
    // The old profile's caches went and the page knows the new profile; the user stays where they went.
    expect(native.callsOf("cache_clear").map((c) => c.args?.profileId)).toContain("p1");
    expect(path).toBe("/settings");
  });

  it("a profile choice answered while the screen stays leads Home", async () => {
    const native = accountWithTwoProfiles();
    native.on("auth_select_profile", () => ({ signedIn: true, sessionKind: "account", profileId: "p2", profileName: "Two" }));
    const drawn = await open("/settings/profiles");
    await act(async () => drawn.container.querySelector<HTMLButtonElement>('button[data-profile-id="p2"]')!.click());
    await settle(20);
    expect(path).toBe("/");
  });
});

describe("the delete confirmation while the delete runs", () => {
  const buttonNamed = (name: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === name)!;
  const press = async (name: string) => {
    await act(async () => buttonNamed(name).click());
    await settle();
  };

  it("Cancel and Escape wait, and the delete's refusal shows in the confirmation", async () => {
    const native = accountWithTwoProfiles();
    const deletion = deferred<unknown>();
    native.on("auth_delete_profile", () => deletion.promise);
    const drawn = await open("/settings/profiles");
    await press("Manage");
    await act(async () => drawn.container.querySelector<HTMLButtonElement>('button[data-profile-id="p2"]')!.click());
    await settle();
    await press("Delete profile");
    await press("Delete");
    expect(native.callsOf("auth_delete_profile")).toHaveLength(1);
    await act(async () => buttonNamed("Cancel").click());
    await act(async () => document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    await settle();
    expect(document.body.textContent).toContain("Delete Two?");
    await act(async () => deletion.reject("Profile not found"));
    await settle();
    expect(document.body.textContent).toContain("Delete Two?");
    expect(document.querySelector(".modal .error-line")?.textContent).toBe("Profile not found");
  });
});

describe("the profile choice after a failed profile list", () => {
  it("offers Try again, which asks for the list once more and shows the profiles", async () => {
    const native = accountWithTwoProfiles();
    let answers = 0;
    native.on("auth_get_status", () => ({ signedIn: true, sessionKind: "account", profileId: null, email: "a@b.c" }));
    native.on("auth_list_profiles", () => {
      answers += 1;
      if (answers === 1) throw "Could not renew the session now — HTTP 503 Service Unavailable: down";
      return [profile("p1", "One"), profile("p2", "Two")];
    });
    const drawn = await open("/profiles");
    expect(drawn.container.textContent).toContain("Could not renew the session now — HTTP 503 Service Unavailable: down");
    expect(drawn.container.querySelector('button[data-profile-id="p1"]')).toBeNull();
    const retry = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === "Try again");
    expect(retry).toBeDefined();
    await act(async () => retry!.click());
    await settle(20);
    expect(native.callsOf("auth_list_profiles")).toHaveLength(2);
    expect(drawn.container.querySelector('button[data-profile-id="p2"]')).not.toBeNull();
    expect(drawn.container.textContent).not.toContain("HTTP 503");
    expect([...drawn.container.querySelectorAll("button")].some((b) => b.textContent === "Try again")).toBe(false);
    await drawn.unmount();
  });
});
