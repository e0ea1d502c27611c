// The add panel of the playlists screen: an Xtream Codes panel or an M3U list, by link or
// from a file on this device.

import { useState } from "react";
import { errorText } from "../../shared/bridge";
import { toastError } from "../../shared/toasts";
import { playlistsImportLocal, playlistsValidate } from "../playlists/playlists";
import { createPlaylist } from "./playlistOps";
import type { RunChange } from "./useChange";
import {
  addedLine,
  createRequestOf,
  FRESH_DRAFT,
  importedLine,
  validateRequestOf,
  validationOf,
  type FormKind,
  type M3uTab,
  type PlaylistDraft,
  type XcTab,
} from "./playlistRules";

const EXAMPLE_M3U = "https://lists.example.org/channels.m3u8";

const HELP = {
  account: "Enter the server address, username, and password from your provider.",
  xcLink: "Paste one Xtream link. It includes the host, port, username, password, and type (m3u, ts, or another output).",
  m3uLink: "A public http or https address for the channel list. The link ends in .m3u or .m3u8 and has no username or password.",
  file: "The file stays on this device. Only a real M3U playlist is accepted, then only its http and https entries are kept.",
};

export interface AddPanelProps {
  busy: boolean;
  /** Runs a change behind the account gate; its text becomes the success line. */
  change: RunChange;
  requireAccount: () => Promise<boolean>;
  onAdded: () => void;
  /** A create the native side refused: the account may hold the playlist all the same (its
   * setup failed after the account stored it), so the list is read again. */
  onAddFailed: () => void;
}

export function PlaylistAddPanel({ busy, change, requireAccount, onAdded, onAddFailed }: AddPanelProps) {
  const [open, setOpen] = useState(false);
  const [kind, setKind] = useState<FormKind | null>(null);
  const [xcTab, setXcTab] = useState<XcTab>("account");
  const [m3uTab, setM3uTab] = useState<M3uTab>("link");
  const [draft, setDraft] = useState<PlaylistDraft>(FRESH_DRAFT);
  const [check, setCheck] = useState<{ ok: boolean; line: string } | null>(null);

  const reset = () => {
    setKind(null);
    setXcTab("account");
    setM3uTab("link");
    setDraft(FRESH_DRAFT);
    setCheck(null);
  };

  const openPanel = async () => {
    if (!(await requireAccount())) return;
    reset();
    setOpen(true);
  };

  const close = () => {
    reset();
    setOpen(false);
  };

  if (!open) {
    return (
      <button type="button" className="btn btn--primary" disabled={busy} onClick={() => void openPanel()}>
        Add playlist
      </button>
    );
  }

  if (!kind) {
    return (
      <div className="settings-cards">
        <button type="button" className="settings-card" disabled={busy} onClick={() => setKind("xc")}>
          <span className="settings-card__title">XC API</span>
          <span className="muted">A provider account. Enter the server and login, or paste the provider link.</span>
        </button>
        <button type="button" className="settings-card" disabled={busy} onClick={() => setKind("m3u")}>
          <span className="settings-card__title">M3U Playlist</span>
          <span className="muted">A public channel list. Paste a link, or choose a file on this device.</span>
        </button>
        <button type="button" className="btn" onClick={close}>
          Cancel
        </button>
      </div>
    );
  }

  const fileTab = kind === "m3u" && m3uTab === "file";
  const accountTab = kind === "xc" && xcTab === "account";
  const set = (members: Partial<PlaylistDraft>) => setDraft((d) => ({ ...d, ...members }));
  const help = kind === "xc" ? (xcTab === "account" ? HELP.account : HELP.xcLink) : m3uTab === "link" ? HELP.m3uLink : HELP.file;
  const address =
    kind === "xc"
      ? xcTab === "account"
        ? { label: "Server URL", placeholder: "http://host:port" }
        : { label: "Provider link", placeholder: "http://host:port?username=&password=&type=m3u" }
      : { label: "M3U link", placeholder: EXAMPLE_M3U };
  const tabs: [string, string][] = kind === "xc" ? [["account", "Account"], ["link", "Provider link"]] : [["link", "Paste a link"], ["file", "Choose a file"]];
  const tab = kind === "xc" ? xcTab : m3uTab;
  const chooseTab = (t: string) => (kind === "xc" ? setXcTab(t as XcTab) : setM3uTab(t as M3uTab));

  const validate = () =>
    void change(async () => {
      setCheck(null);
      try {
        setCheck(validationOf(await playlistsValidate(validateRequestOf(draft, kind, xcTab))));
      } catch (e) {
        setCheck({ ok: false, line: errorText(e) });
      }
    });

  // An answer that comes once the screen or the profile was left is dropped with its toast and
  // list read. The form stays filled after a failure: "Add" again sends the same playlist, and
  // the native side takes up the record the account already stored instead of a second copy.
  const add = () =>
    void change(async (lease) => {
      const outcome = createRequestOf(draft, kind, xcTab);
      if ("refused" in outcome) throw outcome.refused;
      let row;
      try {
        row = await lease.guard(createPlaylist(outcome.request));
      } catch (e) {
        toastError(errorText(e), "Add playlist");
        onAddFailed();
        throw e;
      }
      close();
      onAdded();
      return addedLine(row);
    });

  const chooseFile = () =>
    void change(async () => {
      let answer;
      try {
        answer = await playlistsImportLocal({ name: draft.name.trim() || null, makePrimary: draft.makePrimary });
      } catch (e) {
        toastError(errorText(e), "Import playlist");
        throw e;
      }
      if (!answer.ok) throw answer.error || "No file selected";
      setDraft(FRESH_DRAFT);
      setKind(null);
      setOpen(false);
      onAdded();
      return importedLine(answer);
    });

  return (
    <form className="settings-form" onSubmit={(e) => e.preventDefault()}>
      <button type="button" className="btn btn--link" disabled={busy} onClick={() => setKind(null)}>
        {`← ${kind === "xc" ? "XC API" : "M3U Playlist"}`}
      </button>
      <div className="account-line" role="tablist">
        {tabs.map(([value, label]) => (
          <button key={value} type="button" role="tab" aria-selected={tab === value} className={`btn${tab === value ? " btn--primary" : ""}`} disabled={busy} onClick={() => chooseTab(value)}>
            {label}
          </button>
        ))}
      </div>
      <p className="muted">{help}</p>
      <label>
        <span>Playlist name</span>
        <input type="text" placeholder="Playlist name" value={draft.name} disabled={busy} onChange={(e) => set({ name: e.target.value })} />
      </label>
      {!fileTab && (
        <label>
          <span>{address.label}</span>
          <input
            type="url"
            placeholder={address.placeholder}
            value={draft.url}
            disabled={busy}
            onChange={(e) => {
              set({ url: e.target.value });
              setCheck(null);
            }}
          />
        </label>
      )}
      {accountTab && (
        <>
          <label>
            <span>Username</span>
            <input type="text" autoComplete="off" value={draft.username} disabled={busy} onChange={(e) => set({ username: e.target.value })} />
          </label>
          <label>
            <span>Password</span>
            <input type="password" autoComplete="off" value={draft.password} disabled={busy} onChange={(e) => set({ password: e.target.value })} />
          </label>
          <div className="switch-row">
            <span>
              <strong>Video on demand</strong>
              <br />
              <span className="muted">Turn this on when the provider is a movie and series catalog.</span>
            </span>
            <button
              type="button"
              role="switch"
              aria-checked={draft.vodCatalog}
              aria-label="Video on demand"
              className={`switch${draft.vodCatalog ? " switch--on" : ""}`}
              disabled={busy}
              onClick={() => set({ vodCatalog: !draft.vodCatalog })}
            >
              {draft.vodCatalog ? "On" : "Off"}
            </button>
          </div>
        </>
      )}
      <label className="check-line">
        <input type="checkbox" checked={draft.makePrimary} disabled={busy} onChange={(e) => set({ makePrimary: e.target.checked })} />
        Make Primary
      </label>
      {check && (check.ok ? <p className="notice-line" role="status">{check.line}</p> : <p className="error-line" role="alert">{check.line}</p>)}
      <div className="account-line">
        {fileTab ? (
          <button type="button" className="btn btn--primary" disabled={busy} onClick={chooseFile}>
            Choose file
          </button>
        ) : (
          <>
            <button type="button" className="btn" disabled={busy || !draft.url.trim()} onClick={validate}>
              Validate
            </button>
            <button type="button" className="btn btn--primary" disabled={busy || !draft.url.trim()} onClick={add}>
              Add
            </button>
          </>
        )}
        <button type="button" className="btn" disabled={busy} onClick={close}>
          Cancel
        </button>
      </div>
    </form>
  );
}
