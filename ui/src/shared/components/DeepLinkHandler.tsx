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
      queue = queue.then(() => handleOne(address)).catch(() => {});
    };

    (async () => {
      try {
        const links = await getCurrentDeepLinks();
        for (const address of addressesOf(links)) enqueue(address);
        await queue;
      } catch (e) {
        console.warn("[Brivanta] deep-link getCurrent", errorText(e));
      }
      if (!lease.live) return;
      try {
        const stop = await listenEvent<unknown>("deep-link://new-url", (event) => {
          for (const address of addressesOf(event.payload)) enqueue(address);
        });
        if (!lease.live) void stop();
        else {
          unlisten = stop;
          listeningRef.current?.();
        }
      } catch (e) {
        console.warn("[Brivanta] deep-link onOpenUrl", errorText(e));
      }
      if (!lease.live) return;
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
