// IPTV playlists (route "/media-sources/playlists"): adds Xtream Codes panels and M3U lists,
// gives them their roles, updates them, shows a panel's details and sets the guide timer.

import { useCallback, useEffect, useRef, useState } from "react";
import { useSubject } from "../../shared/useSubject";
import { errorText } from "../../shared/bridge";
import { toastError, toastSuccess } from "../../shared/toasts";
import { playlistsDelete, playlistsList, type PlaylistRow } from "../playlists/playlists";
import { rowsOf } from "../../shared/listLoad";
import { MediaSourcesFrame, ResultLines } from "./MediaSourcesFrame";
import { PlaylistAddPanel } from "./PlaylistAddPanel";
import { GuideTimerDialog, PlaylistDetailsDialog } from "./PlaylistDialogs";
import { forceUpdatePlaylist, runForceUpdate, setPlaylistRoles } from "./playlistOps";
import {
  canUpdate,
  isLocalM3u,
  mediaSourceCount,
  menuPlacement,
  playlistRoleActions,
  playlistRowLine,
  roleBadge,
} from "./playlistRules";
import { useChange } from "./useChange";
import { useListLoad } from "./useListLoad";

interface MenuEntry {
  label: string;
  help: string;
  danger?: boolean;
  disabled: boolean;
  run: () => void;
}

function ActionMenu({ anchor, entries, separatorBefore, onClose }: { anchor: HTMLElement; entries: MenuEntry[]; separatorBefore: number; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);

  useEffect(() => {
    const height = ref.current?.offsetHeight ?? 0;
    setPlace(menuPlacement(anchor.getBoundingClientRect(), height, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node) && !anchor.contains(e.target as Node)) onClose();
    };
    document.addEventListener("pointerdown", onPress);
    return () => document.removeEventListener("pointerdown", onPress);
  }, [anchor, onClose]);

  return (
    <div
      ref={ref}
      role="menu"
      className="action-menu"
      style={{ position: "fixed", top: place?.top ?? -9999, right: place?.right ?? 8, visibility: place ? "visible" : "hidden" }}
    >
      {entries.map((e, i) => (
        <div key={e.label}>
          {i === separatorBefore && <hr role="separator" />}
          <button type="button" role="menuitem" className={`action-menu__item${e.danger ? " action-menu__item--danger" : ""}`} disabled={e.disabled} onClick={e.run}>
            <span>{e.label}</span>
            <span className="muted">{e.help}</span>
          </button>
        </div>
      ))}
    </div>
  );
}

export function PlaylistsScreen() {
  const { load, reload, refresh, update } = useListLoad<PlaylistRow[]>(playlistsList, []);
  const { busy, change, fail, clearError, error, success, gateDialog, requireAccount } = useChange(load);
  // The rows whose forced update runs, each from its press until its own answer.
  const updatingIds = useRef(new Set<number>());
  const [updating, setUpdating] = useState<ReadonlySet<number>>(() => new Set());
  const [menu, setMenu] = useState<{ id: number; anchor: HTMLElement } | null>(null);
  const [details, setDetails] = useState<PlaylistRow | null>(null);
  const [timer, setTimer] = useState<PlaylistRow | null>(null);

  // The newest dialog asked for: a guide timer waiting on its account check opens only while
  // nothing else (Escape, another dialog, a change from a menu) came after its press.
  const dialogs = useSubject();

  const shown = rowsOf(load);
  const loading = load.status === "loading";

  // A list drawn anew (a Refresh, a change's list) draws new rows: an open menu belonged to a
  // row of the list before, so it closes.
  useEffect(() => setMenu(null), [load]);
  /** Shows the list a role change answered. */
  const showRows = (rows: PlaylistRow[]) => update(() => rows);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      dialogs.renew();
      setMenu(null);
      setDetails(null);
      setTimer(null);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [dialogs]);

  /** A change from the row menu: the menu closes; a failure also raises a toast. */
  const menuChange = (work: () => Promise<void>, confirm: string | null = null) => {
    dialogs.renew();
    setMenu(null);
    void change(
      async () => {
        try {
          await work();
        } catch (e) {
          toastError(errorText(e));
          throw e;
        }
      },
      { confirm },
    );
  };

  const setPrimary = (row: PlaylistRow) =>
    menuChange(async () => {
      showRows(await setPlaylistRoles({ id: row.id, isPrimaryLiveTv: true }));
      toastSuccess(`“${row.name}” is now Primary — Live will rebind`);
      if (!isLocalM3u(row.playlistType)) void forceUpdatePlaylist(row.id, true).catch(() => undefined);
    });

  const setSecondary = (row: PlaylistRow) =>
    menuChange(async () => {
      showRows(await setPlaylistRoles({ id: row.id, enabledAsMediaSource: true }));
      toastSuccess(`“${row.name}” is now Secondary`);
      if (!isLocalM3u(row.playlistType)) void forceUpdatePlaylist(row.id, false).catch(() => undefined);
    });

  const removeSecondary = (row: PlaylistRow) =>
    menuChange(async () => {
      showRows(await setPlaylistRoles({ id: row.id, enabledAsMediaSource: false, replaceMediaSourceId: null }));
      toastSuccess(`“${row.name}” disabled as Secondary`);
    });

  const markUpdating = (id: number, on: boolean) => {
    if (on) updatingIds.current.add(id);
    else updatingIds.current.delete(id);
    setUpdating(new Set(updatingIds.current));
  };

  // The row is marked from the press on, so a second press while the account check runs
  // starts nothing, and another row's update ending leaves this row's mark alone.
  const forceUpdate = async (row: PlaylistRow) => {
    setMenu(null);
    if (updatingIds.current.has(row.id)) return;
    markUpdating(row.id, true);
    if (!(await requireAccount())) {
      markUpdating(row.id, false);
      return;
    }
    await runForceUpdate(row, {
      updating: (id) => markUpdating(row.id, id !== null),
      error: (text) => (text === null ? clearError() : fail(text)),
    });
  };

  const showDetails = (row: PlaylistRow) => {
    dialogs.renew();
    setMenu(null);
    setDetails(row);
  };

  const openTimer = async (row: PlaylistRow) => {
    const asked = dialogs.renew();
    setMenu(null);
    if ((await requireAccount()) && asked.live) setTimer(row);
  };

  const remove = (row: PlaylistRow) =>
    menuChange(async () => {
      await playlistsDelete(row.id);
      toastSuccess(`Deleted ${row.name}`);
      void reload();
    }, `Delete playlist “${row.name}”?`);

  const entriesOf = (row: PlaylistRow): MenuEntry[] => {
    const roles = playlistRoleActions(row);
    const roleLocked = busy || !row.isActive;
    const entries: MenuEntry[] = [];
    if (roles.setPrimary) entries.push({ label: "Set as Primary", help: "Live channels and the programme guide", disabled: roleLocked, run: () => setPrimary(row) });
    if (roles.setSecondary)
      entries.push({ label: "Set as Secondary", help: "Replaces the current Secondary. Movie and series links only.", disabled: roleLocked, run: () => setSecondary(row) });
    if (roles.removeSecondary)
      entries.push({ label: "Remove as Secondary", help: "The playlist stays in the list, without this role.", disabled: roleLocked, run: () => removeSecondary(row) });
    if (canUpdate(row))
      entries.push({
        label: updating.has(row.id) ? "Updating…" : "Force update",
        help: row.isPrimaryLiveTv ? "Channels, movie links, and the guide" : "Movie and series links",
        disabled: updating.has(row.id),
        run: () => void forceUpdate(row),
      });
    entries.push({ label: "Playlist details", help: "Server, expiry, and connections", disabled: false, run: () => showDetails(row) });
    if (canUpdate(row)) entries.push({ label: "Guide timer", help: "How often the programme guide refreshes", disabled: busy, run: () => void openTimer(row) });
    entries.push({ label: "Delete playlist", help: "", danger: true, disabled: busy, run: () => remove(row) });
    return entries;
  };

  const closeMenu = useCallback(() => setMenu(null), []);
  const menuRow = menu ? shown.find((r) => r.id === menu.id) : undefined;

  return (
    <MediaSourcesFrame
      title="IPTV Playlists"
      intro="Playlists are saved on the account. One Primary playlist supplies Live TV. One Secondary playlist supplies movies and shows."
      readOnlyLine="You can read this setup. Sign in when you add a playlist."
    >
      <section className="settings-section">
        <h2>Add playlist</h2>
        <PlaylistAddPanel busy={busy} change={change} requireAccount={requireAccount} onAdded={() => void reload()} onAddFailed={() => void refresh()} />
      </section>
      {loading && <p className="muted">Loading playlists…</p>}
      <ResultLines error={error} success={success} />
      <h2>
        Playlists <span className="muted">{`(${mediaSourceCount(shown)}/2 enabled · Primary + Secondary)`}</span>
      </h2>
      {load.status === "ready" && shown.length === 0 && <p className="muted">No playlists yet — add Xtream or M3U above.</p>}
      <ul className="item-list">
        {shown.map((row) => {
          const badge = roleBadge(row);
          return (
            <li key={row.id} className="item-row">
              <span className="item-row__text">
                <span>{row.name}</span>
                <span className="muted">{playlistRowLine(row)}</span>
              </span>
              <span className="item-row__actions">
                {badge && <span className="badge">{badge}</span>}
                <button
                  type="button"
                  className="btn"
                  aria-haspopup="menu"
                  aria-expanded={menu?.id === row.id}
                  disabled={busy}
                  onClick={(e) => {
                    const anchor = e.currentTarget;
                    setMenu((m) => (m?.id === row.id ? null : { id: row.id, anchor }));
                  }}
                >
                  Actions
                </button>
              </span>
            </li>
          );
        })}
      </ul>
      {menu && menuRow && (() => {
        const entries = entriesOf(menuRow);
        return <ActionMenu anchor={menu.anchor} entries={entries} separatorBefore={entries.length - 1} onClose={closeMenu} />;
      })()}
      <button type="button" className="btn" disabled={loading || busy} onClick={() => void reload()}>
        Refresh
      </button>
      {details && <PlaylistDetailsDialog key={details.id} row={details} onClose={() => setDetails(null)} />}
      {timer && <GuideTimerDialog key={timer.id} row={timer} requireAccount={requireAccount} onClose={() => setTimer(null)} />}
      {gateDialog}
    </MediaSourcesFrame>
  );
}
