import { describe, expect, it } from "vitest";
import { arrowStep } from "./ProfileWidgets";
import { profileChipLabel } from "../../routes/MainLayout";
import { deviceDetail, deviceTitle } from "./DeviceManagerScreen";
import { fromState } from "./SignInScreen";

describe("screen texts and keys", () => {
  it.each([
    ["ArrowRight", 0, 3, 1],
    ["ArrowDown", 2, 3, 0],
    ["ArrowLeft", 0, 3, 2],
    ["ArrowUp", 1, 3, 0],
    ["Enter", 1, 3, null],
    ["ArrowRight", 0, 0, null],
  ])("%s from %i of %i → %j", (key, index, count, next) => {
    expect(arrowStep(key, index, count)).toBe(next);
  });

  it.each([
    ["account", " Ann ", "Ann"],
    ["guest", "", "Guest"],
    ["guest", null, "Guest"],
    ["account", "  ", "Profile"],
    ["none", undefined, "Profile"],
  ] as const)("chip of %s with %j reads %j", (kind, name, label) => {
    expect(profileChipLabel(kind, name)).toBe(label);
  });

  it("names devices by name or id and lists what is known of them", () => {
    const base = { deviceId: "d-1", deviceName: null, deviceOs: null, lastLogin: null, ip: null, isCurrent: false };
    expect([deviceTitle(base), deviceDetail(base)]).toEqual(["d-1", "d-1"]);
    const pc = { ...base, deviceName: "Desk", deviceOs: "Linux", ip: "10.0.0.2", lastLogin: "2026-01-01", isCurrent: true };
    expect([deviceTitle(pc), deviceDetail(pc)]).toEqual(["Desk (this PC)", "Linux · 10.0.0.2 · 2026-01-01"]);
    expect(deviceDetail({ ...base, ip: "10.0.0.2" })).toBe("10.0.0.2");
  });

  it.each([
    [{ from: "/detail/x" }, "/detail/x"],
    [{ from: "" }, null],
    [{ from: 3 }, null],
    [null, null],
  ])("navigation state %j comes from %j", (state, from) => {
    expect(fromState(state)).toBe(from);
  });
});
