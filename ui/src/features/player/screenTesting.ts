// What the player screen's page tests set up before each case: the fake bridge in place, the
// console quiet, a video area with a size (happy-dom lays nothing out), a signed-in account
// profile in the page session and no stream held by the controller.

import { vi } from "vitest";
import { setSession, type PageSession } from "../../shared/session";
import { playerController } from "./controller";

/** The account profile the player tests sign in as. */
export const PLAYER_TEST_SESSION: PageSession = {
  signedIn: true,
  sessionKind: "account",
  displayName: "Ann",
  profileId: "p-main",
  isKidProfile: false,
  source: "cloud",
};

/** Prepares one case; `native` is the fake bridge the page talks to. */
export async function preparePlayerPage(native: unknown, session: PageSession = PLAYER_TEST_SESSION): Promise<void> {
  vi.stubGlobal("__BRIVANTA__", native);
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, top: 60, width: 640, height: 360 } as DOMRect);
  setSession(session);
  await playerController().stop();
}
