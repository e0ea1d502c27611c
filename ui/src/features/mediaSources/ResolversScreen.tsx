// Resolvers (route "/media-sources/resolvers"): the account's debrid keys, and the Orion
// add-on, which is stored beside them.

import { useState } from "react";
import { errorText } from "../../shared/bridge";
import { BrandIcon } from "../../shared/components/Brand";
import { ErrorLine } from "../../shared/components/ErrorLine";
import {
  addonsDelete,
  orionInstall,
  resolversDelete,
  resolversList,
  resolversProviders,
  resolversUpsert,
  resolversValidate,
  thirdpartiesList,
  type AddonRow,
  type ResolverRow,
} from "./mediaSources";
import { MediaSourcesFrame, ResultLines } from "./MediaSourcesFrame";
import { isOkLine, orionRowLine, orionRowOf, resolverRowLine, resolverSavedLine, validationLine } from "./mediaSourcesTexts";
import { useChange } from "./useChange";
import { useListLoad } from "./useListLoad";

interface ResolverForm {
  id: number | null;
  name: string;
  credential: string;
  active: boolean;
  addToCloud: boolean;
}

type Provider = { id: string; label: string };

interface Loaded {
  rows: ResolverRow[];
  orion: AddonRow | null;
  /** Why the add-on list that holds Orion could not be read; the resolvers still show. */
  orionError: string | null;
}

const EMPTY: Loaded = { rows: [], orion: null, orionError: null };

/** The Orion row of the account's add-ons, or the failure of their list. */
function loadOrion(): Promise<Pick<Loaded, "orion" | "orionError">> {
  return thirdpartiesList().then(
    (addons) => ({ orion: orionRowOf(addons), orionError: null }),
    (failure: unknown) => ({ orion: null, orionError: errorText(failure) }),
  );
}

function keyPlaceholder(form: ResolverForm): string {
  if (form.id !== null) return "•••• unchanged";
  return form.name === "pikpak" ? "Refresh token, or email:password" : "Paste API key";
}

/** The lists with one resolver's switch set to `active`. */
function withActive(lists: Loaded, id: number, active: boolean): Loaded {
  return { ...lists, rows: lists.rows.map((r) => (r.id === id ? { ...r, isActive: active } : r)) };
}

export function ResolversScreen() {
  // The provider choices are kept from the last answer that gave them: a failed resolver list
  // empties the rows, yet "Add resolver" still offers every provider.
  const [providers, setProviders] = useState<Provider[]>([]);
  const fetchAll = async (): Promise<Loaded> => {
    const asked = resolversProviders();
    asked.then(setProviders, () => undefined);
    const [rows, , orion] = await Promise.all([resolversList(), asked, loadOrion()]);
    return { rows, ...orion };
  };
  const { load, reload, update } = useListLoad(fetchAll, EMPTY);
  const { busy, change, error, success, clearSuccess, gateDialog } = useChange(load);
  const [form, setForm] = useState<ResolverForm | null>(null);
  const [check, setCheck] = useState<string | null>(null);
  const [orionUrl, setOrionUrl] = useState("");

  const loading = load.status === "loading";
  const data = load.status === "ready" ? load.data : EMPTY;

  const open = (next: ResolverForm) =>
    void change(
      async () => {
        setForm(next);
        setCheck(null);
        clearSuccess();
      },
      { clear: false },
    );

  const openNew = () => open({ id: null, name: providers[0]?.id ?? "torbox", credential: "", active: true, addToCloud: true });
  const openEdit = (row: ResolverRow) => open({ id: row.id, name: row.name, credential: "", active: row.isActive, addToCloud: row.addToCloud !== false });

  const validate = (f: ResolverForm) =>
    void change(async () => {
      if (!f.credential.trim()) {
        setCheck("Enter an API key to validate.");
        return;
      }
      try {
        setCheck(validationLine(await resolversValidate(f.name, f.credential)));
      } catch (e) {
        setCheck(errorText(e));
      }
    });

  const save = (f: ResolverForm) =>
    void change(async () => {
      const key = f.credential.trim();
      if (f.id === null && !key) throw "API key is required for a new resolver.";
      await resolversUpsert({ id: f.id, name: f.name, credential: key || null, active: f.active, addToCloud: f.addToCloud, skipValidate: !key });
      setForm(null);
      void reload();
      return resolverSavedLine(f.name, f.id === null, f.active, f.addToCloud);
    });

  const remove = (f: ResolverForm) => {
    if (f.id === null) return;
    const id = f.id;
    void change(
      async () => {
        await resolversDelete(id);
        setForm(null);
        void reload();
        return `Deleted ${f.name}`;
      },
      { confirm: `Delete resolver “${f.name}”?` },
    );
  };

  // The switch is the row's own state: flipped on screen at once, put back when the save
  // fails, and replaced by the next load.
  const toggle = (row: ResolverRow) => {
    const active = !row.isActive;
    void change(async () => {
      update((lists) => withActive(lists, row.id, active));
      try {
        await resolversUpsert({ id: row.id, name: row.name, credential: null, active, addToCloud: row.addToCloud !== false, skipValidate: true });
      } catch (e) {
        update((lists) => withActive(lists, row.id, row.isActive));
        throw e;
      }
      setForm((f) => (f && f.id === row.id ? { ...f, active } : f));
      return `${row.name} · ${active ? "On" : "Off"} for Play resolve`;
    });
  };

  const saveOrion = () =>
    void change(async () => {
      const url = orionUrl.trim();
      if (!url) throw "Paste Orion manifest URL (from Orionoid after authorize).";
      const row = await orionInstall(url);
      setOrionUrl("");
      void reload();
      return `Orion saved · ${row.urlHint || row.name}`;
    });

  const removeOrion = (row: AddonRow) =>
    void change(
      async () => {
        await addonsDelete({ source: row.source || "sync", id: row.id, packageUrl: row.packageUrl ?? null });
        void reload();
        return "Orion removed";
      },
      { confirm: "Remove Orion from this account?" },
    );

  const providerChoices = providers.length ? providers : form ? [{ id: form.name, label: form.name }] : [];

  return (
    <MediaSourcesFrame
      title="Resolvers (Debrid)"
      intro="Turn a resolver on to use it when playing. Active resolvers are tried in order until one works. Orion is authorized on this page."
      readOnlyLine="You can read this setup. Sign in when you add a resolver."
    >
      <div className="account-line">
        <button type="button" className="btn btn--primary" disabled={loading || busy} onClick={openNew}>
          Add resolver
        </button>
        <button type="button" className="btn" disabled={loading || busy} onClick={() => void reload()}>
          Refresh
        </button>
      </div>
      {loading && <p className="muted">Loading resolvers…</p>}
      <ResultLines error={error} success={success} />
      {form && (
        <form className="settings-form" onSubmit={(e) => e.preventDefault()}>
          <h2>{form.id === null ? "Add resolver" : `Edit ${form.name}`}</h2>
          <label className="select-field">
            <span>Provider</span>
            <BrandIcon name={form.name} />
            <select value={form.name} disabled={form.id !== null || busy} onChange={(e) => setForm({ ...form, name: e.target.value })}>
              {providerChoices.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{form.id === null ? "API key" : "API key (leave blank to keep current)"}</span>
            <input
              type="password"
              autoComplete="off"
              placeholder={keyPlaceholder(form)}
              value={form.credential}
              disabled={busy}
              onChange={(e) => setForm({ ...form, credential: e.target.value })}
            />
          </label>
          <label className="check-line">
            <input type="checkbox" checked={form.active} disabled={busy} onChange={(e) => setForm({ ...form, active: e.target.checked })} />
            Active (use for Play resolve)
          </label>
          <label className="check-line">
            <input type="checkbox" checked={form.addToCloud} disabled={busy} onChange={(e) => setForm({ ...form, addToCloud: e.target.checked })} />
            Add to cloud (provider library) — independent of Active
          </label>
          {check && (isOkLine(check) ? <p className="notice-line" role="status">{check}</p> : <p className="error-line" role="alert">{check}</p>)}
          <div className="account-line">
            <button type="button" className="btn" disabled={busy || !form.credential.trim()} onClick={() => void validate(form)}>
              Validate
            </button>
            <button type="button" className="btn btn--primary" disabled={busy} onClick={() => save(form)}>
              Save
            </button>
            {form.id !== null && (
              <button type="button" className="btn btn--danger" disabled={busy} onClick={() => remove(form)}>
                Delete
              </button>
            )}
            <button type="button" className="btn" disabled={busy} onClick={() => setForm(null)}>
              Cancel
            </button>
          </div>
        </form>
      )}
      {load.status === "ready" && data.rows.length === 0 && (
        <p className="muted">No resolvers yet — add one above.</p>
      )}
      <ul className="item-list">
        {data.rows.map((row) => {
          const active = row.isActive;
          return (
            <li key={row.id} className="item-row">
              <span className="item-row__text">
                <span>
                  <BrandIcon name={row.name} /> {row.name}
                </span>
                <span className="muted">{resolverRowLine(row)}</span>
              </span>
              <span className="item-row__actions">
                <button
                  type="button"
                  role="switch"
                  aria-checked={active}
                  aria-label={`${row.name} ${active ? "On" : "Off"}`}
                  className={`switch${active ? " switch--on" : ""}`}
                  disabled={busy}
                  onClick={() => toggle(row)}
                >
                  {active ? "On" : "Off"}
                </button>
                <button type="button" className="btn" disabled={busy} onClick={() => openEdit(row)}>
                  Edit
                </button>
              </span>
            </li>
          );
        })}
      </ul>
      <section className="settings-section">
        <h2>
          <BrandIcon name="orion" /> Orion
        </h2>
        <p className="muted">
          Authorize on Orionoid, then paste the generated <code>https://…/manifest.json</code> (path usually contains <code>orion=</code>). Stored on account — not in sync package wipe list.
        </p>
        {data.orion ? (
          <div className="item-row">
            <span className="item-row__text">
              <span>{data.orion.name}</span>
              <span className="muted">{orionRowLine(data.orion)}</span>
            </span>
            <span className="item-row__actions">
              <span className={`badge${data.orion.isActive ? "" : " badge--warn"}`}>{data.orion.isActive ? "on" : "off"}</span>
              <button type="button" className="btn btn--danger" disabled={busy} onClick={() => data.orion && removeOrion(data.orion)}>
                Delete
              </button>
            </span>
          </div>
        ) : data.orionError ? (
          <ErrorLine>{data.orionError}</ErrorLine>
        ) : (
          <p className="muted">No Orion on this account yet.</p>
        )}
        <label className="settings-form">
          <span>Orion manifest URL</span>
          <input type="url" placeholder="https://…orion=…/manifest.json" value={orionUrl} disabled={busy} onChange={(e) => setOrionUrl(e.target.value)} />
        </label>
        <button type="button" className="btn" disabled={busy || !orionUrl.trim()} onClick={saveOrion}>
          {data.orion ? "Update Orion" : "Save Orion"}
        </button>
      </section>
      {gateDialog}
    </MediaSourcesFrame>
  );
}
