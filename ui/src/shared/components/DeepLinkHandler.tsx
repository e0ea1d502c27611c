// Turns "brivanta:" addresses into routes: those the program was started with, and those
// arriving while it runs (also from a second start). A route that cannot open yet waits in
// the pending store until a profile is chosen.

import { useLayoutEffect, useRef } from "react";
import { useNavigate, type NavigateFunction } from "react-router-dom";
import { errorText, getCurrentDeepLinks, listenEvent, type UnlistenFn } from "../bridge";
import {
  canRouteDeepLink,
  parseDeepLink,
  peekPendingDeepLink,
  rememberPendingDeepLink,
  takePendingDeepLink,
} from "../routing";
import { currentSession, restoreSession } from "../session";
import { Subject } from "../subject";

function addressesOf(payload: unknown): string[] {
  if (Array.isArray(payload)) return payload.filter((a): a is string => typeof a === "string");
  return typeof payload === "string" ? [payload] : [];
}

/** `onListening` runs once the subscription is in place and the start links have been handled. */
export function DeepLinkHandler({ onListening }: { onListening?: () => void }) {
  const navigate = useNavigate();
  const navigateRef = useRef<NavigateFunction>(navigate);
  navigateRef.current = navigate;
  const listeningRef = useRef(onListening);
  listeningRef.current = onListening;

  // Listening starts as the handler mounts, not after the first paint: a link handed over
  // while the program starts is taken in without waiting for the first screen to be drawn.
  useLayoutEffect(() => {
    // The handler's life: once it ends, no routing, no navigation, no subscription is kept.
    const root = new Subject();
    const lease = root.lease();
    let unlisten: UnlistenFn | null = null;
    // Addresses are handled one after the other, in the order they came.
    let queue: Promise<void> = Promise.resolve();

    const routeIt = async (route: string) => {
      const session = await lease.guard(restoreSession());
      if (canRouteDeepLink(route, session)) {
        takePendingDeepLink();
        navigateRef.current(route, { replace: true });
      }
    };

    const handleOne = async (address: string) => {
      console.info("[Brivanta] deep link:", address);
      const route = parseDeepLink(address);
      if (!route) return;
      rememberPendingDeepLink(route);
      await routeIt(route);
    };

    const enqueue = (address: string) => {
      queue = queue.then(() => (lease.live ? handleOne(address) : undefined)).catch(() => {});
    };

    // The subscription starts now, before the start links are asked for: a second start
    // during start-up must find a listener. Its addresses are held until the start links
    // are queued, so the start links go first and the held ones follow in arrival order.
    let held: string[] | null = [];
    const take = (addresses: string[]) => {
      if (held) held.push(...addresses);
      else for (const address of addresses) enqueue(address);
    };
    const subscribed = listenEvent<unknown>("deep-link://new-url", (event) => {
      if (lease.live) take(addressesOf(event.payload));
    }).then(
      (stop) => {
        if (!lease.live) {
          void stop();
          return false;
        }
        unlisten = stop;
        return true;
      },
      (e: unknown) => {
        console.warn("[Brivanta] deep-link onOpenUrl", errorText(e));
        return false;
      },
    );

    (async () => {
      try {
        const links = await getCurrentDeepLinks();
        for (const address of addressesOf(links)) enqueue(address);
      } catch (e) {
        console.warn("[Brivanta] deep-link getCurrent", errorText(e));
      }
      const early = held ?? [];
      held = null;
      for (const address of early) enqueue(address);
      await queue;
      const listening = await subscribed;
      if (!lease.live) return;
      if (listening) listeningRef.current?.();
      const pending = peekPendingDeepLink();
      if (pending && canRouteDeepLink(pending, currentSession())) {
        takePendingDeepLink();
        navigateRef.current(pending, { replace: true });
      }
    })();

    return () => {
      root.end();
      if (unlisten) void unlisten();
    };
  }, []);

  return null;
}
