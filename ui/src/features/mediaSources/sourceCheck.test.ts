import { describe, expect, it, vi } from "vitest";
import { setSession, type PageSession } from "../../shared/session";
import { deferred } from "../../shared/testing/deferred";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { rebindProfile } from "../account/rebindProfile";
import { readSourceCheck, runSourceCheck } from "./sourceCheck";

const stores = useNativeStores();

describe("media-source check cache", () => {
  const pillars = [{ id: "resolvers", ok: true, count: 2, error: null }];

  it("caches under the answered profile, else the session's, and forgets it on a profile switch", async () => {
    stores().native.on("media_sources_smoke", () => ({ profileId: "p1", pillars }));
    const answer = await runSourceCheck(() => 1234);
    expect(answer).toEqual({ profileId: "p1", pillars });
    expect(await readSourceCheck("p1")).toEqual({ at: 1234, pillars });

    setSession({ signedIn: true, sessionKind: "account", displayName: "a", profileId: "p2", isKidProfile: false, source: "cloud" });
    stores().native.on("media_sources_smoke", () => ({ profileId: null, pillars }));
    await runSourceCheck(() => 99);
    expect(await readSourceCheck()).toEqual({ at: 99, pillars });

    await rebindProfile({ previousProfileId: "p2", nextProfileId: "p1" });
    expect(await readSourceCheck("p2")).toBeNull();
    expect(await readSourceCheck("p1")).toEqual({ at: 1234, pillars });
  });

  it.each([
    ["names the profile it ran for", "p1"],
    ["names no profile", null],
  ])("a check whose late answer %s writes nothing once another profile is in use", async (_how, answered) => {
    const account = (profileId: string): PageSession => ({ signedIn: true, sessionKind: "account", displayName: "a", profileId, isKidProfile: false, source: "cloud" });
    setSession(account("p1"));
    const answer = deferred<unknown>();
    stores().native.on("media_sources_smoke", () => answer.promise);
    let settled = false;
    void runSourceCheck(() => 7).finally(() => (settled = true));
    setSession(account("p2"));
    answer.resolve({ profileId: answered, pillars });
    await new Promise((r) => setTimeout(r, 0));
    expect(stores().native.callsOf("cache_write")).toEqual([]);
    expect(settled).toBe(false);
  });

  it("writes nothing without any profile and reads a damaged entry as none", async () => {
    stores().native.on("media_sources_smoke", () => ({ profileId: "  ", pillars }));
    await runSourceCheck();
    expect(stores().cache.size).toBe(0);
    expect(await readSourceCheck()).toBeNull();
    stores().cache.set("ms.profile.p1.smoke.v1", "{broken");
    expect(await readSourceCheck("p1")).toBeNull();
  });

  it("answers the check when the cache cannot be written", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    stores().native.on("media_sources_smoke", () => ({ profileId: "p1", pillars }));
    stores().native.on("cache_write", () => {
      throw "disk full";
    });
    expect(await runSourceCheck(() => 5)).toEqual({ profileId: "p1", pillars });
    expect(stores().native.callsOf("cache_write")).toHaveLength(1);
  });
});
