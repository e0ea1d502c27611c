// Catalogs settings (route "/settings/catalogs"): the order and visibility of this profile's
// Home rows on this device. The rows wait while a Save or Reset is on its way, so what the
// write lands with is what the screen shows.

import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readCatalogLayout, writeCatalogLayout } from "../../shared/prefs";
import { useBusyAction } from "../../shared/useBusyAction";
import { useProfileId } from "../../shared/useProfile";
import { loadHome } from "../browse/homeFeed";
import { catalogLinesOf, layoutOfLines, moveEntry, type CatalogLine } from "./settingsRules";
import { useProfileRead } from "./useProfileRead";

interface Shown {
  lines: CatalogLine[];
  /** The rows in Home order, all visible: what Reset puts back. */
  homeOrder: CatalogLine[];
  /** The success note of the last Save or Reset. */
  note: string | null;
}

export function CatalogSettingsScreen() {
  const profileId = useProfileId();
  const { value, error, update, setError, subject } = useProfileRead(profileId ?? "", async (): Promise<Shown> => {
    const [home, layout] = await Promise.all([loadHome(false), readCatalogLayout(profileId)]);
    return { lines: catalogLinesOf(home.rows, layout), homeOrder: catalogLinesOf(home.rows, { order: [], hidden: [] }), note: null };
  });
  // a Save or Reset is about the profile its rows were read for: it ends, unseen, once
  // another profile is in use
  const { busy, run } = useBusyAction(subject);
  const lines = value?.lines ?? null;
  const note = value?.note ?? null;

  const edit = (next: CatalogLine[]) => update((v) => ({ ...v, lines: next, note: null }));

  const save = async (shown: CatalogLine[], layout: { order: string[]; hidden: string[] }, done: string) => {
    if (run.running()) return;
    setError(null);
    update((v) => ({ ...v, note: null }));
    await run(async (lease) => {
      await lease.guard(writeCatalogLayout(profileId, layout));
      update((v) => ({ ...v, lines: shown, note: done }));
    }, setError);
  };

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Catalogs</h1>
      <p className="muted">
        Order and visibility apply to this profile on this device. Featured, Continue Watching, and Watchlist stay fixed. Watched titles use a badge instead of a row. Home → Customize edits this same list.
      </p>
      {lines === null && !error && <p className="muted">Loading catalogs…</p>}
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
                    disabled={busy}
                    onChange={() => edit(lines.map((l) => (l.id === line.id ? { ...l, visible: !l.visible } : l)))}
                  />
                  {line.title}
                </label>
                <button type="button" className="btn" disabled={busy || i === 0} onClick={() => edit(moveEntry(lines, i, -1))}>
                  Up
                </button>
                <button type="button" className="btn" disabled={busy || i === lines.length - 1} onClick={() => edit(moveEntry(lines, i, 1))}>
                  Down
                </button>
              </li>
            ))}
          </ol>
          <div className="account-line">
            <button type="button" className="btn btn--primary" disabled={busy} onClick={() => void save(lines, layoutOfLines(lines), "Catalog layout saved.")}>
              {busy ? "Saving…" : "Save"}
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => void save(value?.homeOrder ?? [], { order: [], hidden: [] }, "Reset to the default Home order.")}>
              Reset
            </button>
          </div>
        </>
      )}
    </section>
  );
}
