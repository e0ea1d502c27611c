import { describe, expect, it } from "vitest";
import { setSession, type PageSession } from "../../shared/session";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { checkPlayGate, whereToWatchHeading, whereToWatchLink, whereToWatchText } from "./playGate";

const stores = useNativeStores();

const account = (over: Partial<PageSession> = {}): PageSession => ({
  signedIn: true, sessionKind: "account", displayName: "Ann", profileId: "p1", isKidProfile: false, source: "cloud", ...over,
});

function lists(playlists: unknown[], addons: unknown[], resolvers: unknown[]) {
  return { playlists: async () => playlists, addons: async () => addons, resolvers: async () => resolvers };
}

describe("play gate", () => {
  it.each([
    ["a guest session", { sessionKind: "guest", signedIn: false, profileId: "guest_main" }, lists([1], [], []), { kind: "where-to-watch", wording: "guest" }],
    ["a guest profile id", { profileId: "guest_kid" }, lists([1], [], []), { kind: "where-to-watch", wording: "guest" }],
    ["an account without any source", {}, lists([], [], []), { kind: "where-to-watch", wording: "no-source" }],
    ["an account with one resolver", {}, lists([], [], [1]), { kind: "allowed" }],
  ] as const)("%s", async (_name, over, l, answer) => {
    setSession(account(over as Partial<PageSession>));
    expect(await checkPlayGate(l)).toEqual(answer);
  });

  it("a failed list is an error with its text; no held session is restored first", async () => {
    setSession(account());
    expect(await checkPlayGate({ ...lists([], [], []), addons: async () => Promise.reject("HTTP 500: down") })).toEqual({ kind: "error", text: "HTTP 500: down" });
    setSession(null);
    stores().native.on("auth_get_status", () => ({ signedIn: false, sessionKind: "none" }));
    expect(await checkPlayGate(lists([1], [1], [1]))).toEqual({ kind: "where-to-watch", wording: "guest" });
  });
});

describe("where-to-watch texts", () => {
  it("names the title and year, or falls back", () => {
    expect(whereToWatchHeading("Heat", 1995)).toBe("Heat (1995)");
    expect(whereToWatchHeading("Heat", 0)).toBe("Heat");
    expect(whereToWatchHeading(null)).toBe("Where to watch");
    expect(whereToWatchLink("Heat & Dust", 1983)).toBe("https://www.justwatch.com/us/search?q=Heat%20%26%20Dust%201983");
    expect(whereToWatchLink("")).toBe("https://www.justwatch.com");
    expect(whereToWatchText("guest", null)).toBe("JustWatch lists where to watch this title. A Guest profile does not play inside Brivanta.");
    expect(whereToWatchText("no-source", "Heat")).toBe("JustWatch lists where to watch Heat. Add a Debrid resolver, add-on, or playlist to play it here.");
    expect(whereToWatchText("no-source", "Heat", true)).toBe("Live TV needs a playlist on this account. Add a Media Source, or browse titles on JustWatch.");
  });
});
