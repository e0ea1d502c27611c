// The two dialogs of the playlists screen: a playlist's details and its guide timer. Each is
// about one playlist and asks native for it itself, so an answer for another playlist (a
// dialog closed while it loaded, another opened since) never reaches it.

import { useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/bridge";
import { Modal } from "../../shared/components/Modal";
import { toastError, toastSuccess } from "../../shared/toasts";
import { useSubject } from "../../shared/useSubject";
import { playlistsGetInterval, playlistsInfo, playlistsSetInterval, type PlaylistInfo, type PlaylistRow } from "../playlists/playlists";
import { DEFAULT_GUIDE_HOURS, detailsItems, detailsLine, guideHoursEntry, guideTimerSavedText } from "./playlistRules";

interface DetailsState {
  info: PlaylistInfo;
  loading: boolean;
  error: string | null;
}

/** What the dialog shows of a row until its details answer. */
function infoOfRow(row: PlaylistRow): PlaylistInfo {
  return {
    name: row.name,
    playlistType: row.playlistType,
    isPrimaryLiveTv: row.isPrimaryLiveTv,
    enabledAsMediaSource: row.enabledAsMediaSource,
    baseUrlHint: null,
    status: null,
    expDate: null,
    expDateLabel: null,
    maxConnections: null,
    allowedOutputFormats: [],
    timezone: null,
    detail: null,
    error: null,
  };
}

/** The details of one playlist; draw it keyed by the playlist's id. */
export function PlaylistDetailsDialog({ row, onClose }: { row: PlaylistRow; onClose: () => void }) {
  const dialog = useSubject(row.id);
  const [details, setDetails] = useState<DetailsState>(() => ({ info: infoOfRow(row), loading: true, error: null }));

  useEffect(() => {
    dialog
      .lease()
      .guard(playlistsInfo(row.id))
      .then(
        (answer) => setDetails({ info: answer, loading: false, error: null }),
        (e: unknown) => setDetails((d) => ({ ...d, loading: false, error: errorText(e) })),
      );
  }, [dialog, row.id]);

  const { info } = details;
  return (
    <Modal label={`Playlist details ${info.name}`} onClose={onClose}>
      <h2 className="modal__title">{info.name}</h2>
      <p className="muted">{detailsLine(info)}</p>
      {details.loading ? (
        <p className="muted">Loading playlist details…</p>
      ) : details.error ? (
        <p className="error-line" role="alert">
          {details.error}
        </p>
      ) : (
        <ul>
          {detailsItems(info).map((item) => (
            <li key={item}>{item}</li>
          ))}
        </ul>
      )}
      {!details.loading && info.error && (
        <p className="error-line" role="alert">
          {info.error}
        </p>
      )}
      <div className="modal__actions">
        <button type="button" className="btn" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}

/**
 * The guide timer of one playlist; draw it keyed by the playlist's id. Save waits for the
 * stored hours to be read (24 when they cannot be), so it never sends the default over them;
 * hours typed before the read answers stay, the read does not replace them. Its Save is busy
 * on its own, and the hours field is held with it, so the hours a save names are the ones
 * the field shows; closing the dialog before the save is sent sends nothing, and a save that
 * answers after the dialog closed only reports its toast.
 */
export function GuideTimerDialog({ row, requireAccount, onClose }: { row: PlaylistRow; requireAccount: () => Promise<boolean>; onClose: () => void }) {
  const dialog = useSubject(row.id);
  const [hours, setHours] = useState(DEFAULT_GUIDE_HOURS);
  // What the field holds; empty while a number is half typed ("-"), so the field keeps it.
  const [text, setText] = useState(String(DEFAULT_GUIDE_HOURS));
  const [busy, setBusy] = useState(false);
  const [read, setRead] = useState(false);
  const typed = useRef(false);

  useEffect(() => {
    dialog
      .lease()
      .guard(playlistsGetInterval(row.id).catch(() => DEFAULT_GUIDE_HOURS))
      .then((stored) => {
        if (!typed.current) {
          setHours(stored);
          setText(String(stored));
        }
        setRead(true);
      });
  }, [dialog, row.id]);

  const save = async () => {
    const lease = dialog.lease();
    setBusy(true);
    if (!(await lease.guard(requireAccount()))) {
      setBusy(false);
      return;
    }
    const sent = playlistsSetInterval(row.id, hours);
    // The toast tells what became of the setting, also once the dialog is closed.
    sent.then(
      () => toastSuccess(guideTimerSavedText(hours)),
      (e: unknown) => toastError(errorText(e)),
    );
    try {
      await lease.guard(sent);
      onClose();
    } catch {
      setBusy(false);
    }
  };

  return (
    <Modal label="Guide timer" onClose={onClose}>
      <h2 className="modal__title">Guide timer</h2>
      <p className="muted">
        Hours between automatic EPG refresh while this app is open (default 24). 0 turns it off. Channel lists and the movie catalog stay on disk until you add a playlist, sign in on a new device, or use Force update. The guide reloads only when less than 12 hours remain ahead.
      </p>
      <label className="select-field">
        <span>Hours</span>
        <input
          type="number"
          min={0}
          max={168}
          value={text}
          disabled={busy}
          onChange={(e) => {
            const entry = guideHoursEntry(e.target.value, e.target.validity?.badInput === true);
            typed.current = true;
            setHours(entry.hours);
            setText(entry.text);
          }}
        />
      </label>
      <div className="modal__actions">
        <button type="button" className="btn btn--primary" disabled={busy || !read} onClick={() => void save()}>
          Save
        </button>
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
