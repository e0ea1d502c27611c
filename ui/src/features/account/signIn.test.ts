// @vitest-environment happy-dom
// The sign-in and registration forms in a router, answered as native answers them: the login
// and the registration store the account session before they register this computer with the
// account, so a refused registration of this computer fails the command with the account
// already signed in.
import { ROUTER_FUTURE } from "../../shared/routing";
import { act, createElement, type ComponentType } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { describe, expect, it } from "vitest";
import { draw, settle, type Drawn } from "../../shared/testing/dom";
import { authStatus } from "../../shared/testing/authStatus";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { typeInto } from "../mediaSources/screenTesting";
import { currentSession } from "../../shared/session";
import { RegisterScreen } from "./RegisterScreen";
import { SignInScreen } from "./SignInScreen";
import { ProfilesScreen } from "./ProfilesScreen";
import { WhosWatchingScreen } from "./WhosWatchingScreen";
import { deferred } from "../../shared/testing/deferred";

const stores = useNativeStores();

const SIGNED_OUT = authStatus({ sessionKind: "none" });

/** The account session native stores on sign-in, before any profile is chosen. */
const signedInAs = (email: string) => ({ ...SIGNED_OUT, signedIn: true, sessionKind: "account", email, displayName: "Ann" });

/** The text a registration of this computer the account refuses fails with. */
const REFUSED = "Could not register this device (HTTP 403 Forbidden)";

let path = "";
let state: unknown = null;

function Probe() {
  const location = useLocation();
  path = location.pathname;
  state = location.state;
  return null;
}

const FORMS = [
  { form: "sign-in", route: "/login", screen: SignInScreen, command: "auth_login", submit: "Sign in", emailField: "login-email", passwords: ["login-password"] },
  {
    form: "registration",
    route: "/register",
    screen: RegisterScreen,
    command: "auth_register",
    submit: "Create account",
    emailField: "register-email",
    passwords: ["register-password", "register-confirm"],
  },
] as const;

type Form = (typeof FORMS)[number];

/**
 * Draws the form (opened with a detail screen to come back to), native signed in as
 * `before`, and submits it; its command stores `stored` (when given) as the session, then
 * answers with `answer` (by default it fails with the refusal).
 */
async function submitRefused(form: Form, before: object, stored: object | null, answer: () => unknown = () => Promise.reject(REFUSED)): Promise<Drawn> {
  const native = stores().native;
  let status = before;
  native.on("auth_get_status", () => status);
  native.on(form.command, () => {
    if (stored) status = stored;
    return answer();
  });
  const drawn = await draw(
    createElement(
      MemoryRouter,
      { initialEntries: [{ pathname: form.route, state: { from: "/detail/tt1" } }], future: ROUTER_FUTURE },
      createElement(
        Routes,
        null,
        createElement(Route, { path: form.route, element: createElement(form.screen as ComponentType) }),
        createElement(Route, { path: "*", element: null }),
      ),
      createElement(Probe),
    ),
  );
  await settle();
  const field = (id: string) => drawn.container.querySelector<HTMLInputElement>(`#${id}`)!;
  await typeInto(field(form.emailField), " ann@example.com ");
  for (const id of form.passwords) await typeInto(field(id), "secret-1");
  const submit = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === form.submit)!;
  await act(async () => submit.click());
  await settle();
  return drawn;
}

function expectRefusalShown(drawn: Drawn, form: Form): void {
  expect(path).toBe(form.route);
  expect(drawn.container.textContent).toContain(REFUSED);
  const submit = [...drawn.container.querySelectorAll("button")].find((b) => b.textContent === form.submit);
  expect(submit?.disabled).toBe(false);
}

describe.each(FORMS)("the $form form when the account refuses this computer", (form) => {
  it("goes on to the profile choice with the session native stored", async () => {
    const drawn = await submitRefused(form, SIGNED_OUT, signedInAs("ann@example.com"));
    expect(stores().native.callsOf(form.command).map((c) => c.args)).toEqual([{ email: "ann@example.com", password: "secret-1" }]);
    expect(path).toBe("/profiles");
    if (form.route === "/login") expect(state).toEqual({ from: "/detail/tt1" });
    expect(currentSession()).toMatchObject({ signedIn: true, sessionKind: "account", email: "ann@example.com" });
    expect(drawn.container.textContent).not.toContain(REFUSED);
    await drawn.unmount();
  });

  it("with no session held, shows the refusal and stays", async () => {
    const drawn = await submitRefused(form, SIGNED_OUT, null);
    expectRefusalShown(drawn, form);
    await drawn.unmount();
  });
});

describe.each(FORMS)("the $form form left while its command runs", (form) => {
  it("keeps the session native stored and leads nowhere", async () => {
    const signedIn = deferred<unknown>();
    const drawn = await submitRefused(form, SIGNED_OUT, signedInAs("ann@example.com"), () => signedIn.promise);
    // The address moves on (Back, a link from outside); the command answers after it.
    await act(async () => {
      globalThis.location.hash = "#/settings";
      globalThis.dispatchEvent(new HashChangeEvent("hashchange"));
      signedIn.resolve({ email: "ann@example.com", displayName: "Ann", profiles: [] });
    });
    await settle();
    expect(path).toBe(form.route);
    expect(currentSession()).toMatchObject({ signedIn: true, email: "ann@example.com" });
    await drawn.unmount();
    globalThis.location.hash = "";
  });
});

it("a registration refused while another account is signed in shows the refusal and stays", async () => {
  const form = FORMS[1];
  const drawn = await submitRefused(form, signedInAs("bob@example.com"), null);
  expectRefusalShown(drawn, form);
  await drawn.unmount();
});

describe("an account screen whose opening check answers after the address left it", () => {
  const withProfile = { ...signedInAs("ann@example.com"), profileId: "p1", profileName: "Ann" };
  const guest = { ...SIGNED_OUT, sessionKind: "guest", profileId: "g1", profileName: "Guest" };
  // Each answer would send the screen on: a chosen account profile, or a guest on the profile choice.
  it.each([
    ["the sign-in screen", "/login", SignInScreen, withProfile],
    ["the profile choice", "/profiles", ProfilesScreen, guest],
    ["the guest profile choice", "/whos-watching", WhosWatchingScreen, withProfile],
  ] as const)("%s leads nowhere once the address names another screen", async (_, route, screen, answer) => {
    const native = stores().native;
    const status = deferred<object>();
    native.on("auth_get_status", () => status.promise);
    const drawn = await draw(
      createElement(
        MemoryRouter,
        { initialEntries: [route], future: ROUTER_FUTURE },
        createElement(Routes, null, createElement(Route, { path: route, element: createElement(screen as ComponentType) }), createElement(Route, { path: "*", element: null })),
        createElement(Probe),
      ),
    );
    await settle();
    // The address moves on (a link from outside, Back); the check answers before the next draw.
    await act(async () => {
      globalThis.location.hash = "#/settings/playback";
      globalThis.dispatchEvent(new HashChangeEvent("hashchange"));
      status.resolve(answer);
    });
    await settle();
    expect(path).toBe(route);
    await drawn.unmount();
    globalThis.location.hash = "";
  });
});
