// @vitest-environment happy-dom
// The Device Manager in a router, answered as the native device commands answer: a snapshot
// that needs enrolment does not list this computer, an enrolment either lists it or fails
// with its text. A refused enrolment keeps the account's devices on screen to free a place;
// a Remove whose enrolment is refused again reads the list afresh; a check whose answer lands
// after the screen was left enrols nothing and navigates nowhere;
// Remove completes and navigates.
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { describe, expect, it } from "vitest";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { DeviceManagerScreen } from "./DeviceManagerScreen";
import type { DevicesSnapshot } from "./account";

const stores = useNativeStores();

const ACCOUNT_STATUS = {
  signedIn: true,
  email: "ann@example.com",
  displayName: "Ann",
  profileId: "p-main",
  profileName: "Main",
  language: null,
  isKidProfile: false,
  deviceId: "pc-1",
  sessionKind: "account",
};

const THIS_PC = { deviceId: "pc-1", deviceName: "Desk", deviceOs: "Linux", lastLogin: null, ip: null, isCurrent: true };
const TV = { deviceId: "tv-2", deviceName: "Living Room TV", deviceOs: "Android", lastLogin: null, ip: null, isCurrent: false };

/** A snapshot as the native side answers it: this computer is listed exactly when it needs no enrolment. */
function snapshot(flags: Partial<DevicesSnapshot>, others = [TV]): DevicesSnapshot {
  return {
    deviceId: "pc-1",
    devices: flags.needsEnroll ? others : [THIS_PC, ...others],
    deviceRevoked: false,
    needsEnroll: false,
    ...flags,
  };
}

/** The text a registration the account refuses fails with (this computer then not listed). */
const REFUSED = "Could not register this device (HTTP 403 Forbidden)";
const refuse = () => {
  throw REFUSED;
};

let navigate: NavigateFunction;
let path = "";

function Probe() {
  navigate = useNavigate();
  path = useLocation().pathname;
  return null;
}

/** The Device Manager opened from Settings › Devices, its snapshots answered by `answers`. */
async function openDeviceManager(
  answers: Deferred<DevicesSnapshot>[],
  enroll: () => DevicesSnapshot = refuse,
): Promise<Drawn> {
  const native = stores().native;
  native.on("auth_get_status", () => ACCOUNT_STATUS);
  native.on("devices_snapshot", () => answers.shift()!.promise);
  native.on("devices_enroll", enroll);
  native.on("devices_remove", () => answers.shift()!.promise);
  const drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: ["/settings/devices", "/devices"], initialIndex: 1, future: ROUTER_FUTURE },
      createElement(Probe),
      createElement(
        Routes,
        null,
        createElement(Route, { path: "/devices", element: createElement(DeviceManagerScreen) }),
        createElement(Route, { path: "*", element: null }),
      ),
    ),
  );
  await settle();
  return drawn;
}

function press(drawn: Drawn, name: string, index = 0): Promise<void> {
  const buttons = [...drawn.container.querySelectorAll("button")].filter((b) => b.textContent === name);
  return act(async () => buttons[index].click());
}

describe("the Device Manager left while it checks", () => {
  it.each([
    { answer: "needs enrolment", flags: { needsEnroll: true } },
    { answer: "enrolled", flags: {} },
  ])("its opening check answering $answer after Back enrols nothing and stays where the user went", async ({ flags }) => {
    const first = deferred<DevicesSnapshot>();
    const drawn = await openDeviceManager([first]);
    expect(drawn.container.textContent).toContain("Checking devices…");
    await act(async () => navigate(-1));
    first.resolve(snapshot(flags));
    await settle();
    expect(stores().native.callsOf("devices_enroll")).toEqual([]);
    expect(path).toBe("/settings/devices");
    await drawn.unmount();
  });

  it("its Refresh answering after the screen was left enrols nothing", async () => {
    const first = deferred<DevicesSnapshot>();
    const refresh = deferred<DevicesSnapshot>();
    const drawn = await openDeviceManager([first, refresh]);
    first.resolve(snapshot({ needsEnroll: true }));
    await settle();
    // Enrolled once; the account refused it, so the list stays under the refusal.
    expect(stores().native.callsOf("devices_enroll")).toHaveLength(1);
    expect(drawn.container.textContent).toContain(REFUSED);
    expect(drawn.container.textContent).toContain("Living Room TV");
    await press(drawn, "Refresh");
    await act(async () => navigate("/profiles"));
    refresh.resolve(snapshot({ needsEnroll: true }));
    await settle();
    expect(stores().native.callsOf("devices_enroll")).toHaveLength(1);
    expect(path).toBe("/profiles");
    await drawn.unmount();
  });

  it("Remove completes and leaves even when its answer lands after the screen was left", async () => {
    const first = deferred<DevicesSnapshot>();
    const removed = deferred<DevicesSnapshot>();
    const drawn = await openDeviceManager([first, removed]);
    first.resolve(snapshot({ needsEnroll: true }));
    await settle();
    await press(drawn, "Remove");
    expect(stores().native.callsOf("devices_remove")[0].args).toEqual({ deviceId: "tv-2" });
    await act(async () => navigate("/settings/devices"));
    removed.resolve(snapshot({}, []));
    await settle();
    expect(path).toBe("/");
    await drawn.unmount();
  });
});

describe("the Device Manager when the account refuses this computer", () => {
  function removeButtons(drawn: Drawn): HTMLButtonElement[] {
    return [...drawn.container.querySelectorAll("button")].filter((b) => b.textContent === "Remove");
  }

  it.each([
    {
      // The removal's own registration is taken: its answer lists this computer.
      removal: "re-registers this computer",
      removed: () => Promise.resolve(snapshot({}, [])),
      refreshes: 0,
    },
    {
      // The removal took place but its registration was still refused: the list is read
      // again, and a Refresh enrols.
      removal: "fails with the refusal",
      removed: () => Promise.reject(REFUSED),
      refreshes: 1,
    },
  ])("lists the other devices with Remove; a removal that $removal ends enrolled and leaves", async ({ removed, refreshes }) => {
    const first = deferred<DevicesSnapshot>();
    const removal = deferred<DevicesSnapshot>();
    const reread = deferred<DevicesSnapshot>();
    const refresh = deferred<DevicesSnapshot>();
    let refused = true;
    const drawn = await openDeviceManager([first, removal, reread, refresh], () => (refused ? refuse() : snapshot({}, [])));
    first.resolve(snapshot({ needsEnroll: true }));
    await settle();
    const text = drawn.container.textContent ?? "";
    expect(text).toContain(REFUSED);
    expect(text).toContain("Living Room TV");
    expect(removeButtons(drawn).map((b) => b.disabled)).toEqual([false]);
    expect(path).toBe("/devices");

    await press(drawn, "Remove");
    expect(stores().native.callsOf("devices_remove").map((c) => c.args)).toEqual([{ deviceId: "tv-2" }]);
    refused = false;
    removed().then(removal.resolve, removal.reject);
    await settle();
    if (refreshes) {
      reread.resolve(snapshot({ needsEnroll: true }, []));
      await settle();
      expect(path).toBe("/devices");
      expect(drawn.container.textContent).toContain(REFUSED);
      expect(removeButtons(drawn)).toEqual([]);
      await press(drawn, "Refresh");
      refresh.resolve(snapshot({ needsEnroll: true }, []));
      await settle();
    }
    expect(stores().native.callsOf("devices_enroll")).toHaveLength(1 + refreshes);
    expect(path).toBe("/");
    await drawn.unmount();
  });
  it("after a removal whose enrolment is refused again, shows the list as it is now so the next device can go", async () => {
    const TABLET = { deviceId: "tab-3", deviceName: "Tablet", deviceOs: "iPadOS", lastLogin: null, ip: null, isCurrent: false };
    const first = deferred<DevicesSnapshot>();
    const removeTv = deferred<DevicesSnapshot>();
    const reread = deferred<DevicesSnapshot>();
    const removeTablet = deferred<DevicesSnapshot>();
    const drawn = await openDeviceManager([first, removeTv, reread, removeTablet]);
    first.resolve(snapshot({ needsEnroll: true }, [TV, TABLET]));
    await settle();
    expect(removeButtons(drawn)).toHaveLength(2);

    // The TV is deleted, but the account is still at its limit with the tablet.
    await press(drawn, "Remove", 0);
    removeTv.reject(REFUSED);
    await settle();
    expect(removeButtons(drawn).every((b) => b.disabled)).toBe(true);
    expect(stores().native.callsOf("devices_snapshot")).toHaveLength(2);
    reread.resolve(snapshot({ needsEnroll: true }, [TABLET]));
    await settle();
    const text = drawn.container.textContent ?? "";
    expect([text.includes(REFUSED), text.includes("Living Room TV"), text.includes("Tablet")]).toEqual([true, false, true]);
    expect(removeButtons(drawn).map((b) => b.disabled)).toEqual([false]);
    expect([stores().native.callsOf("devices_enroll").length, path]).toEqual([1, "/devices"]);

    await press(drawn, "Remove", 0);
    expect(stores().native.callsOf("devices_remove").map((c) => c.args)).toEqual([{ deviceId: "tv-2" }, { deviceId: "tab-3" }]);
    removeTablet.resolve(snapshot({}, []));
    await settle();
    expect(path).toBe("/");
    await drawn.unmount();
  });
});
