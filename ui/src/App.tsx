import { useEffect, useState } from "react";
import { HashRouter, Navigate, Route, Routes } from "react-router-dom";
import { errorText, listenEvent, onBridgeReady, ping, type UnlistenFn } from "./bridge";

interface Status {
  ok: boolean | null; // null while the first ping is on its way
  text: string;
}

/**
 * The first page: proves the bridge works both ways. It pings native on mount, listens to
 * the ready and deep-link events, and marks the body ready (`data-ready="1"`) once the ping
 * answered and both listeners are in place, so a test that waits for it can send events.
 */
function AlivePage() {
  const [status, setStatus] = useState<Status>({ ok: null, text: "waiting for the bridge…" });
  const [readyEvent, setReadyEvent] = useState(false);
  const [deepLink, setDeepLink] = useState<{ url: string; count: number }>({ url: "", count: 0 });

  useEffect(() => {
    let cancelled = false;
    const unlistens: UnlistenFn[] = [];
    const keep = (p: Promise<UnlistenFn>) =>
      p.then((fn) => {
        if (cancelled) void fn();
        else unlistens.push(fn);
      });

    const listening = Promise.all([
      keep(
        listenEvent<unknown>("deep-link://new-url", (event) => {
          const urls = Array.isArray(event.payload) ? event.payload : [event.payload];
          if (urls.length === 0) return;
          setDeepLink((d) => ({ url: String(urls[0]), count: d.count + 1 }));
        }),
      ),
      keep(onBridgeReady(() => setReadyEvent(true))),
    ]);

    const pinged = ping("alive").then(
      (answer) => {
        if (!cancelled) setStatus({ ok: true, text: `ping ok (echo: ${answer?.echo ?? "null"})` });
        return true;
      },
      (e: unknown) => {
        if (!cancelled) setStatus({ ok: false, text: errorText(e) });
        return false;
      },
    );

    Promise.all([pinged, listening]).then(
      ([ok]) => {
        if (ok && !cancelled) document.body.dataset.ready = "1";
      },
      (e: unknown) => {
        if (!cancelled) setStatus({ ok: false, text: `listen failed: ${errorText(e)}` });
      },
    );

    return () => {
      cancelled = true;
      for (const fn of unlistens) void fn();
    };
  }, []);

  return (
    <main className="alive">
      <img className="alive__logo" src="/branch/Logo-black-background.png" alt="Brivanta logo" />
      <h1>Brivanta</h1>
      <p className="alive__row">
        Bridge:{" "}
        <span id="bridge-status" data-ok={status.ok === null ? "" : String(status.ok)}>
          {status.text}
        </span>
      </p>
      <p className="alive__row">
        Ready event: <span id="bridge-ready">{readyEvent ? "yes" : "waiting…"}</span>
      </p>
      <p className="alive__row">
        Last deep link:{" "}
        <code id="deep-link-last" data-count={deepLink.count}>
          {deepLink.url}
        </code>
      </p>
    </main>
  );
}

export default function App() {
  return (
    <HashRouter>
      <Routes>
        <Route path="/" element={<AlivePage />} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </HashRouter>
  );
}
