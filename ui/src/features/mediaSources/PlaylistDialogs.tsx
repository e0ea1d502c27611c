// The two dialogs of the playlists screen: a playlist's details and its guide timer.

import { Modal } from "../../shared/components/Modal";
import type { PlaylistInfo } from "../playlists/playlists";
import { detailsItems, detailsLine, guideHoursOf } from "./playlistRules";

export interface DetailsState {
  info: PlaylistInfo;
  loading: boolean;
  error: string | null;
}

export function PlaylistDetailsDialog({ details, onClose }: { details: DetailsState; onClose: () => void }) {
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

export function GuideTimerDialog({
  hours,
  busy,
  onHours,
  onSave,
  onClose,
}: {
  hours: number;
  busy: boolean;
  onHours: (hours: number) => void;
  onSave: () => void;
  onClose: () => void;
}) {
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
          value={String(hours)}
          onChange={(e) => onHours(guideHoursOf(e.target.value))}
        />
      </label>
      <div className="modal__actions">
        <button type="button" className="btn btn--primary" disabled={busy} onClick={onSave}>
          Save
        </button>
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
