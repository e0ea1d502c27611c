// Draws the toast list; hidden while the player is immersive or the window is fullscreen.

import { useEffect, useState } from "react";
import { isFullscreen } from "../bridge";
import { IMMERSIVE_ATTRIBUTE, isImmersive } from "../immersive";
import { Subject } from "../subject";
import { dismissToast, expireOverdueProgressToasts, minimizeProgressToast, subscribeToasts, type Toast } from "../toasts";

const EXPIRY_CHECK_MS = 5000;
const VISIBILITY_CHECK_MS = 2000;

export function ToastHost() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const [hidden, setHidden] = useState(false);

  useEffect(() => subscribeToasts(setToasts), []);

  useEffect(() => {
    const timer = setInterval(() => expireOverdueProgressToasts(), EXPIRY_CHECK_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    // Each check takes the place of the one before: only the newest fullscreen answer counts.
    const checks = new Subject();
    const root = document.documentElement;
    const check = () => {
      const lease = checks.renew();
      if (isImmersive(root)) {
        setHidden(true);
        return;
      }
      lease.guard(isFullscreen()).then(
        (full) => setHidden(full === true),
        () => setHidden(false),
      );
    };
    check();
    const observer = new MutationObserver(check);
    observer.observe(root, { attributes: true, attributeFilter: [IMMERSIVE_ATTRIBUTE] });
    addEventListener("resize", check);
    const timer = setInterval(check, VISIBILITY_CHECK_MS);
    return () => {
      checks.end();
      observer.disconnect();
      removeEventListener("resize", check);
      clearInterval(timer);
    };
  }, []);

  if (hidden) return null;
  const shown = toasts.filter((t) => !(t.kind === "progress" && t.minimized));
  return (
    <div className="toast-host" aria-live="polite">
      {shown.map((t) =>
        t.kind === "transient" ? (
          <div key={t.id} className={`toast toast--${t.level}`} data-toast-id={t.id}>
            <div className="toast__body">
              {t.title && <div className="toast__title">{t.title}</div>}
              <div className="toast__message">{t.message}</div>
            </div>
            <button type="button" className="toast__close" aria-label="Dismiss" onClick={() => dismissToast(t.id)}>
              ×
            </button>
          </div>
        ) : (
          <div key={t.id} className="toast toast--progress" data-toast-id={t.id}>
            <div className="toast__body">
              <div className="toast__title">{t.title}</div>
              <div className="toast__message">{t.stage ? `${t.stage} · ${t.message}` : t.message}</div>
              {typeof t.percent === "number" && (
                <div className="toast__bar">
                  <div className="toast__fill" style={{ width: `${Math.min(100, t.percent)}%` }} />
                </div>
              )}
            </div>
            <button type="button" className="toast__close" aria-label="Minimize" onClick={() => minimizeProgressToast(t.id)}>
              −
            </button>
          </div>
        ),
      )}
    </div>
  );
}
