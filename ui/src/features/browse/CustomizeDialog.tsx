// "Customize catalogs": reorder or hide the catalogue rows of Home for this profile.

import { useState } from "react";
import type { CatalogRow } from "../../api/catalog";
import { Modal } from "../../components/Modal";
import type { CatalogLayout } from "../../core/prefs";

export function CustomizeDialog({
  rows,
  feedRows,
  layout,
  onSave,
  onClose,
}: {
  /** The catalogue rows in layout order, hidden ones included. */
  rows: CatalogRow[];
  /** The catalogue rows in feed order (for Reset). */
  feedRows: CatalogRow[];
  layout: CatalogLayout;
  onSave: (layout: CatalogLayout) => void;
  onClose: () => void;
}) {
  const [order, setOrder] = useState(() => rows.map((r) => r.id));
  const [hidden, setHidden] = useState(() => new Set(layout.hidden));
  const titles = new Map(feedRows.map((r) => [r.id, r.title]));
  const swap = (i: number, j: number) =>
    setOrder((list) => {
      const next = [...list];
      [next[i], next[j]] = [next[j], next[i]];
      return next;
    });
  return (
    <Modal label="Customize catalogs" onClose={onClose} className="customize-dialog">
      <h2 className="modal__title">Customize catalogs</h2>
      <p className="muted">Reorder or hide catalog rows. Featured, Continue Watching, and Watchlist stay fixed. Watched titles use a badge instead of a row.</p>
      {order.length === 0 ? (
        <p className="muted">No catalog rows to customize.</p>
      ) : (
        <ol className="customize-list">
          {order.map((id, i) => (
            <li key={id} className="customize-row">
              <label className="customize-row__show">
                <input
                  type="checkbox"
                  checked={!hidden.has(id)}
                  onChange={(e) =>
                    setHidden((set) => {
                      const next = new Set(set);
                      if (e.target.checked) next.delete(id);
                      else next.add(id);
                      return next;
                    })
                  }
                />
                Show
              </label>
              <span className="customize-row__title">{titles.get(id) ?? id}</span>
              <button type="button" className="btn" disabled={i === 0} onClick={() => swap(i, i - 1)}>
                Up
              </button>
              <button type="button" className="btn" disabled={i === order.length - 1} onClick={() => swap(i, i + 1)}>
                Down
              </button>
            </li>
          ))}
        </ol>
      )}
      <div className="modal__actions">
        <button
          type="button"
          className="btn"
          onClick={() => {
            setOrder(feedRows.map((r) => r.id));
            setHidden(new Set());
          }}
        >
          Reset
        </button>
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn--primary" onClick={() => onSave({ order, hidden: [...hidden] })}>
          Save
        </button>
      </div>
    </Modal>
  );
}
