// The small screens of this device: appearance, storage, program information and developer
// options.

import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { errorText } from "../../shared/bridge";
import { enforceDarkAppearance } from "../../shared/components/AppearanceEnforcer";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { dataMode, setDataMode, type DataMode } from "../../shared/dataMode";
import { clearOfflineCache, getAppInfo, getCacheDir, type AppInfo } from "../../shared/shell";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { requestUpdateCheck } from "../update/updateCheck";
import { RadioChoices } from "./controls";
import { aboutLines, clearedText } from "./settingsRules";

/** Where the product's web site is. */
export const PRODUCT_SITE = "https://brivanta.app";

export function AppearanceSettingsScreen() {
  const [error, setError] = useState<string | null>(null);
  const screen = useSubject();
  useEffect(() => {
    void screen
      .lease()
      .guard(enforceDarkAppearance())
      .then((read) => !read && setError("Could not load appearance."));
  }, [screen]);
  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Appearance</h1>
      {error && <ErrorLine>{error}</ErrorLine>}
      <p>This device uses Dark.</p>
    </section>
  );
}

const CLEAR_QUESTION =
  "Clear offline cache?\n\nThis removes saved Home, Detail, Search history, and playlist catalogs. Settings stay. You stay signed in.";

export function StorageSettingsScreen() {
  const [folder, setFolder] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyAction();
  const screen = useSubject();

  useEffect(() => {
    screen
      .lease()
      .guard(getCacheDir())
      .then(setFolder, () => undefined);
  }, [screen]);

  const clear = async () => {
    if (!window.confirm(CLEAR_QUESTION)) return;
    setNote(null);
    setError(null);
    await run(async () => {
      const answer = await clearOfflineCache();
      setNote(clearedText(answer.removed));
    }, setError);
  };

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Storage</h1>
      <section className="settings-section">
        <h2>Clear cache / offline data</h2>
        <p className="muted">
          Removes saved Home, Detail, Search history, and playlist catalogs on this device. Settings stay, and you stay signed in.
        </p>
        {folder && (
          <p>
            Cache folder: <code>{folder}</code>
          </p>
        )}
        <button type="button" className="btn btn--danger" disabled={busy} onClick={() => void clear()}>
          {busy ? "Clearing…" : "Clear cache / offline data"}
        </button>
        {note && (
          <p className="notice-line" role="status">
            {note}
          </p>
        )}
        {error && <ErrorLine>{error}</ErrorLine>}
      </section>
      <section className="settings-section">
        <h2>Sign out</h2>
        <p className="muted">Sign out is on the Account page.</p>
        <Link to="/settings/account">Open Account</Link>
      </section>
    </section>
  );
}

export function AboutScreen() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const screen = useSubject();
  useEffect(() => {
    screen
      .lease()
      .guard(getAppInfo())
      .then(setInfo, (e: unknown) => setError(errorText(e)));
  }, [screen]);
  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>About</h1>
      <section className="settings-section">
        <h2>Brivanta</h2>
        <pre className="settings-pre">{aboutLines(info).join("\n")}</pre>
      </section>
      {error && <ErrorLine>{error}</ErrorLine>}
      <button type="button" className="btn" onClick={() => requestUpdateCheck()}>
        Check for updates
      </button>
      <a href={PRODUCT_SITE} target="_blank" rel="noopener noreferrer">
        {PRODUCT_SITE}
      </a>
    </section>
  );
}

const DATA_MODES = [
  { value: "mock", label: "Mock catalog" },
  { value: "api", label: "API (default)" },
];

export function DeveloperScreen() {
  const [mode, setMode] = useState<DataMode>(dataMode());
  const choose = (value: string) => {
    const next: DataMode = value === "mock" ? "mock" : "api";
    setDataMode(next);
    setMode(next);
  };
  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Developer</h1>
      <section className="settings-section">
        <h2>Data mode</h2>
        <p className="muted">Production path is API (Cloud + TMDB). Mock catalog is for Lab/debug only.</p>
        <RadioChoices name="data-mode" value={mode} choices={DATA_MODES} onChange={choose} />
      </section>
      <section className="settings-section">
        <h2>Lab</h2>
        <p className="muted">Connection checks and sample streams.</p>
        <Link to="/lab">Open Lab</Link>
      </section>
    </section>
  );
}
