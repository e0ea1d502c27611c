// The where-to-watch card: as a dialog after a refused Play, or as a page on the sources and
// player screens.

import { useNavigate } from "react-router-dom";
import { openUrl } from "../../shared/bridge";
import { Modal } from "../../shared/components/Modal";
import { whereToWatchHeading, whereToWatchLink, whereToWatchText, type Wording } from "./playGate";

export interface WhereToWatchProps {
  wording: Wording;
  title?: string | null;
  year?: number | null;
  live?: boolean;
  onClose: () => void;
  /** A page shows "Back" in place of "Close". */
  asPage?: boolean;
}

function WhereToWatchCard({ wording, title, year, live = false, onClose, asPage = false }: WhereToWatchProps) {
  const navigate = useNavigate();
  // A dialog closes before the route changes; a page is left by the route change alone, so the
  // user lands on the route in one navigation (a back before it could undo the push).
  const goTo = (route: string) => {
    if (!asPage) onClose();
    navigate(route);
  };
  const open = () => void openUrl(whereToWatchLink(title, year)).catch(() => globalThis.open?.(whereToWatchLink(title, year), "_blank"));
  return (
    <div className="where-to-watch">
      <h2>{whereToWatchHeading(title, year)}</h2>
      <p className="muted">{whereToWatchText(wording, title, live)}</p>
      <div className="detail-actions">
        <button type="button" className="btn btn--primary" onClick={open}>
          Open JustWatch
        </button>
        {wording === "no-source" && (
          <button type="button" className="btn" onClick={() => goTo("/media-sources")}>
            Add a Media Source
          </button>
        )}
        {wording === "guest" && (
          <button type="button" className="btn" onClick={() => goTo("/login")}>
            Sign in
          </button>
        )}
        <button type="button" className="btn" onClick={onClose}>
          {asPage ? "Back" : "Close"}
        </button>
      </div>
    </div>
  );
}

export function WhereToWatch(props: WhereToWatchProps) {
  if (props.asPage) return <WhereToWatchCard {...props} />;
  return (
    <Modal label={whereToWatchHeading(props.title, props.year)} onClose={props.onClose}>
      <WhereToWatchCard {...props} />
    </Modal>
  );
}
