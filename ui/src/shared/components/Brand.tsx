// Brand marks, the Brivanta logo link and the small loading mark.

import { useState, type MouseEvent } from "react";
import { Link, useLocation } from "react-router-dom";
import { brandIconFor, qualityIconFor } from "../brand";
import { sessionKeys, sessionStore, windowEvents } from "../storageKeys";

/** The brand mark of a name; it hides itself when its image fails to load. */
export function BrandIcon({ name, className }: { name: string | null | undefined; className?: string }) {
  const icon = brandIconFor(name);
  const [failed, setFailed] = useState<string | null>(null);
  if (!icon || failed === icon) return null;
  return <img className={`brand-icon ${className ?? ""}`} src={icon} alt="" onError={() => setFailed(icon)} />;
}

/** A stream's provider mark and resolution mark side by side, or nothing. */
export function SourceMarks({ provider, quality }: { provider?: string | null; quality?: string | null }) {
  const brand = brandIconFor(provider);
  const res = qualityIconFor(quality);
  if (!brand && !res) return null;
  return (
    <span className="source-marks">
      {brand && <BrandIcon name={provider} />}
      {res && <img className="quality-icon" src={res} alt="" />}
    </span>
  );
}

/** Home again from Home: forget the saved scroll, go to the top and tell the Home screen. */
export function homeReselect(): void {
  sessionStore.remove(sessionKeys.homeScrollY);
  globalThis.scrollTo?.(0, 0);
  globalThis.dispatchEvent?.(new Event(windowEvents.homeReselect));
}

export function BrandLogo({ small = false }: { small?: boolean }) {
  const location = useLocation();
  const onClick = (e: MouseEvent) => {
    if (location.pathname === "/") {
      e.preventDefault();
      homeReselect();
    }
  };
  return (
    <Link to="/" className={`brand-logo${small ? " brand-logo--small" : ""}`} aria-label="Brivanta, Home" onClick={onClick}>
      <img src={small ? "/branch/Favicon.png" : "/branch/Logo-black-background.png"} alt="" />
    </Link>
  );
}

export function LoadingMark({ label }: { label: string }) {
  return (
    <div className="loading-mark" role="status">
      <img src="/branch/Favicon.png" alt="" />
      <span>{label}</span>
    </div>
  );
}
