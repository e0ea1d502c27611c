// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { ResolversScreen } from "./ResolversScreen";
import { button, drawScreen, field, lines, pageText, press, unmountScreens } from "./screenTesting";

const stores = useNativeStores();
afterEach(unmountScreens);

const PROVIDERS = [
  { id: "realdebrid", label: "Real-Debrid" },
  { id: "torbox", label: "TorBox" },
];

/** The account's one resolver as resolvers_list answers it; `refuse` makes saves fail. */
function resolverWorld(refuse: string | null = null) {
  const world = { row: { id: 7, name: "realdebrid", isActive: true, addToCloud: true, keyHint: "••••2345" } };
  const { native } = stores();
  native.on("resolvers_list", () => [{ ...world.row }]);
  native.on("resolvers_providers", () => PROVIDERS);
  native.on("thirdparties_list", () => []);
  native.on("resolvers_upsert", ({ request }) => {
    if (refuse) throw refuse;
    const r = request as { active: boolean };
    world.row = { ...world.row, isActive: r.active };
    return { ...world.row };
  });
  return world;
}

const switchState = () => button("realdebrid ").getAttribute("aria-checked");

describe("a resolver's switch is the row's state", () => {
  it("Edit starts from the switched row, and Save stores what the form shows", async () => {
    resolverWorld();
    await drawScreen(stores().native, ResolversScreen);
    await press("realdebrid On");
    expect(lines()).toEqual(["realdebrid · Off for Play resolve"]);
    await press("Edit");
    expect(field("Active (use for Play resolve)").checked).toBe(false);
    await press("Save");
    const saves = stores().native.callsOf("resolvers_upsert").map((c) => (c.args!.request as { active: boolean }).active);
    expect(saves).toEqual([false, false]);
    expect(switchState()).toBe("false");
  });

  it("a reload replaces the switch with the stored state", async () => {
    const world = resolverWorld();
    await drawScreen(stores().native, ResolversScreen);
    await press("realdebrid On");
    world.row = { ...world.row, isActive: true }; // turned on again elsewhere
    await press("Refresh");
    expect(switchState()).toBe("true");
  });

  it("a failed save puts the switch back and shows the refusal", async () => {
    resolverWorld("Resolver not found");
    await drawScreen(stores().native, ResolversScreen);
    await press("realdebrid On");
    expect(switchState()).toBe("true");
    expect(lines()).toEqual(["Resolver not found"]);
  });
});

describe("a failed resolver list", () => {
  it("leaves the provider choices for Add resolver", async () => {
    const { native } = stores();
    native.on("resolvers_list", () => {
      throw "HTTP 503 Service Unavailable: upstream down";
    });
    native.on("resolvers_providers", () => PROVIDERS);
    native.on("thirdparties_list", () => []);
    await drawScreen(native, ResolversScreen);
    expect(lines()).toEqual(["HTTP 503 Service Unavailable: upstream down"]);
    await press("Add resolver");
    const choices = [...document.querySelectorAll("select option")].map((o) => o.textContent);
    expect(choices).toEqual(["Real-Debrid", "TorBox"]);
    expect(document.querySelector<HTMLSelectElement>("select")!.value).toBe("realdebrid");
  });
});

describe("a failed add-on list", () => {
  it("still shows the resolvers, and says why Orion is not shown instead of saying there is none", async () => {
    resolverWorld();
    const { native } = stores();
    native.on("thirdparties_list", () => {
      throw "HTTP 503 Service Unavailable: upstream down";
    });
    await drawScreen(native, ResolversScreen);
    expect(button("realdebrid On").getAttribute("aria-checked")).toBe("true");
    expect(lines()).toEqual(["HTTP 503 Service Unavailable: upstream down"]);
    expect(pageText()).not.toContain("No Orion on this account yet.");
  });
});

