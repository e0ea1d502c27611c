// Catalogs settings (route "/settings/catalogs"): the order and visibility of this profile's
// Home rows on this device.

import { useEffect, useState } from "react";
import { errorText } from "../../shared/bridge";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readCatalogLayout, writeCatalogLayout } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { loadHome } from "../browse/homeFeed";
import { catalogLinesOf, layoutOfLines, moveEntry, type CatalogLine } from "./settingsRules";

export function CatalogSettingsScreen() {
  const profileId = profileIdOf(currentSession());
  const [lines, setLines] = useState<CatalogLine[] | null>(null);
  const [homeOrder, setHomeOrder] = useState<CatalogLine[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const { busy, run } = useBusyAction();
  const screen = useSubject(profileId);

  useEffect(() => {
    screen.lease().guard(Promise.all([loadHome(false), readCatalogLayout(profileId)])).then(
      ([home, layout]) => {
        setLines(catalogLinesOf(home.rows, layout));
        setHomeOrder(catalogLinesOf(home.rows, { order: [], hidden: [] }));
      },
      (e: unknown) => {
        setError(errorText(e));
        setLines([]);
      },
    );
  }, [profileId, screen]);

  const edit = (next: CatalogLine[]) => {
    setLines(next);
    setNote(null);
  };

  const save = async (shown: CatalogLine[], layout: { order: string[]; hidden: string[] }, done: string) => {
    setError(null);
    setNote(null);
    await run(async () => {
      await screen.lease().guard(writeCatalogLayout(profileId, layout));
      setLines(shown);
      setNote(done);
    }, setError);
  };

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Catalogs</h1>
      <p className="muted">
        Order and visibility apply to this profile on this device. Featured, Continue Watching, and Watchlist stay fixed. Watched titles use a badge instead of a row. Home → Customize edits this same list.
      </p>
      {lines === null && <p className="muted">Loading catalogs…</p>}
      {error && <ErrorLine>{error}</ErrorLine>}
      {note && (
        <p className="notice-line" role="status">
          {note}
        </p>
      )}
      {lines !== null && !error && lines.length === 0 && <p className="muted">No catalog rows yet.</p>}
      {lines !== null && lines.length > 0 && (
        <>
          <ol className="settings-order">
            {lines.map((line, i) => (
              <li key={line.id}>
                <label className="check-line">
                  <input
                    type="checkbox"
                    checked={line.visible}
                    onChange={() => edit(lines.map((l) => (l.id === line.id ? { ...l, visible: !l.visible } : l)))}
                  />
                  {line.title}
                </label>
                <button type="button" className="btn" disabled={i === 0} onClick={() => edit(moveEntry(lines, i, -1))}>
                  Up
                </button>
                <button type="button" className="btn" disabled={i === lines.length - 1} onClick={() => edit(moveEntry(lines, i, 1))}>
                  Down
                </button>
              </li>
            ))}
          </ol>
          <div className="account-line">
            <button type="button" className="btn btn--primary" disabled={busy} onClick={() => void save(lines, layoutOfLines(lines), "Catalog layout saved.")}>
              {busy ? "Saving…" : "Save"}
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => void save(homeOrder, { order: [], hidden: [] }, "Reset to the default Home order.")}>
              Reset
            </button>
          </div>
        </>
      )}
    </section>
  );
}
