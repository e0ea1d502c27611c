import { describe, expect, it } from "vitest";
import { loadedEmpty, loadLists, rowsOf } from "./listLoad";

describe("list loading", () => {
  it("keeps a failure as a failure, never as an empty list", async () => {
    const load = await loadLists(async () => true, () => Promise.reject("Access token expired"), [] as string[]);
    expect(load).toEqual({ status: "failed", error: "Access token expired" });
    expect(loadedEmpty(load)).toBe(false);
    expect(rowsOf(load)).toEqual([]);
  });

  it.each([
    ["without an account nothing is fetched and the list is empty", false, ["x"], []],
    ["with an account the list is the answer", true, ["x"], ["x"]],
  ])("%s", async (_name, account, answer, shown) => {
    let fetched = 0;
    const load = await loadLists(async () => account, async () => (fetched++, answer), [] as string[]);
    expect(rowsOf(load)).toEqual(shown);
    expect(fetched).toBe(account ? 1 : 0);
  });

  it("a failed account check is a failure too", async () => {
    const load = await loadLists(() => Promise.reject(new Error("bridge gone")), async () => [], [] as string[]);
    expect(load).toEqual({ status: "failed", error: "bridge gone" });
  });
});
