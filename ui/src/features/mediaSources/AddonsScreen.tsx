// Add-ons (route "/media-sources/addons"): installs add-ons from their manifest addresses and
// manages the installed ones. Orion is managed with the resolvers.

import { useState } from "react";
import { Link } from "react-router-dom";
import { BrandIcon } from "../../shared/components/Brand";
import { loadedEmpty, rowsOf } from "../../shared/listLoad";
import {
  addonsDelete,
  addonsInstall,
  addonsPreviewManifest,
  addonsRepairSync,
  addonsSetActive,
  thirdpartiesList,
  type AddonRow,
  type ManifestPreview,
} from "./mediaSources";
import { MediaSourcesFrame, ResultLines } from "./MediaSourcesFrame";
import { addonRowKeys, addonRowLine, installedLine, previewLine, repairLine, splitAddons } from "./mediaSourcesTexts";
import { useChange } from "./useChange";
import { useListLoad } from "./useListLoad";

const EXAMPLE_MANIFEST = "https://streams.example.org/manifest.json";

function mutateRequest(row: AddonRow) {
  return { source: row.source || "sync", id: row.id, packageUrl: row.packageUrl ?? null };
}

export function AddonsScreen() {
  const { load, reload } = useListLoad<AddonRow[]>(thirdpartiesList, []);
  const { busy, change, error, success, gateDialog } = useChange(load);
  const [url, setUrl] = useState("");
  const [preview, setPreview] = useState<ManifestPreview | null>(null);

  const loading = load.status === "loading";
  const { sync, account } = splitAddons(rowsOf(load));
  const syncKeys = addonRowKeys(sync);
  const accountKeys = addonRowKeys(account);
  const syncEmpty = loadedEmpty(load) || (load.status === "ready" && sync.length === 0);

  const runPreview = () =>
    void change(async () => {
      const answer = await addonsPreviewManifest(url);
      setPreview(answer);
      if (!answer.ok) throw answer.error || "Preview failed";
    });

  const install = () =>
    void change(async () => {
      if (preview && !preview.ok) throw "Fix manifest URL before install";
      const row = await addonsInstall(url.trim());
      setUrl("");
      setPreview(null);
      void reload();
      return installedLine(row);
    });

  const toggle = (row: AddonRow) => {
    if (!row.manageable) return;
    void change(async () => {
      await addonsSetActive({ ...mutateRequest(row), active: !row.isActive });
      void reload();
    });
  };

  const remove = (row: AddonRow) => {
    if (!row.manageable) return;
    void change(
      async () => {
        await addonsDelete(mutateRequest(row));
        void reload();
        return `Removed ${row.name}`;
      },
      { confirm: `Remove add-on “${row.name}”?` },
    );
  };

  const repair = () =>
    void change(async () => {
      const answer = await addonsRepairSync();
      void reload();
      return repairLine(answer);
    });

  const rowView = (row: AddonRow, key: string) => (
    <li key={key} className="item-row">
      <span className="item-row__text">
        <span>
          <BrandIcon name={row.name} /> {row.name}
        </span>
        <span className="muted">{addonRowLine(row)}</span>
      </span>
      <span className="item-row__actions">
        <span className={`badge${row.isActive ? "" : " badge--warn"}`}>{row.isActive ? "on" : "off"}</span>
        <button type="button" className="btn" disabled={busy} onClick={() => toggle(row)}>
          {row.isActive ? "Disable" : "Enable"}
        </button>
        <button type="button" className="btn btn--danger" disabled={busy} onClick={() => remove(row)}>
          Delete
        </button>
      </span>
    </li>
  );

  return (
    <MediaSourcesFrame
      title="Add-ons"
      intro={
        <>
          Paste a Stremio-compatible manifest URL. Stream and subtitle add-ons are saved on the account. A catalog-only add-on is saved separately.{" "}
          <Link to="/media-sources/resolvers">
            <BrandIcon name="orion" /> Orion
          </Link>{" "}
          is under Resolvers.
        </>
      }
      readOnlyLine="You can read this setup. Sign in when you install an add-on."
    >
      <section className="settings-section">
        <h2>Install manifest</h2>
        <label className="settings-form">
          <span>Manifest URL</span>
          <input
            type="url"
            placeholder={EXAMPLE_MANIFEST}
            value={url}
            disabled={busy}
            onChange={(e) => {
              setUrl(e.target.value);
              setPreview(null);
            }}
          />
        </label>
        {preview?.ok && (
          <p className="notice-line" role="status">
            {previewLine(preview)}
          </p>
        )}
        <div className="account-line">
          <button type="button" className="btn" disabled={busy || !url.trim()} onClick={runPreview}>
            Preview
          </button>
          <button type="button" className="btn btn--primary" disabled={busy || !url.trim()} onClick={install}>
            Install
          </button>
          <button type="button" className="btn" disabled={loading} onClick={() => void reload()}>
            Refresh
          </button>
          <button type="button" className="btn" disabled={busy} title="Move legacy account stream add-ons into sync so Sources can find them" onClick={repair}>
            Repair sync
          </button>
        </div>
      </section>
      {loading && <p className="muted">Loading add-ons…</p>}
      <ResultLines error={error} success={success} />
      <h2>Stream packages (Play)</h2>
      {syncEmpty && <p className="muted">No sync packages yet — install a stream add-on above.</p>}
      <ul className="item-list">{sync.map((row, i) => rowView(row, syncKeys[i]))}</ul>
      {account.length > 0 && (
        <>
          <h2>Account (catalog)</h2>
          <ul className="item-list">{account.map((row, i) => rowView(row, accountKeys[i]))}</ul>
        </>
      )}
      {gateDialog}
    </MediaSourcesFrame>
  );
}
