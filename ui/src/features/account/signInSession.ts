// The session a sign-in (or a registration, which signs in) leaves behind.

import { restoreSession, sessionKindOf, type PageSession } from "../../shared/session";

/**
 * Runs the sign-in command `signIn` for `email` and answers the session native holds after
 * it. Native stores the account session before it registers this computer with the account,
 * so a refused registration (the account at its device limit, for one) fails the command
 * with the account already signed in. Such a sign-in went through: the session is answered,
 * and the profile choice and the device check that follow lead to the Device Manager, where
 * another device can be removed. Only when native holds no account session for that email
 * does the failure stand (an account that was signed in before a failed registration does
 * not count).
 */
export async function sessionAfterSignIn(signIn: Promise<unknown>, email: string): Promise<PageSession | null> {
  try {
    await signIn;
  } catch (failure) {
    const session = await restoreSession();
    if (session?.signedIn && sessionKindOf(session) === "account" && session.email === email) return session;
    throw failure;
  }
  return restoreSession();
}
