// What the live TV screen draws instead of its channels: the play gate's check, refusal and
// error, the sidebar skeleton while the channel list loads, and the state without a Primary
// playlist or channels.

import { Link } from "react-router-dom";
import { ErrorLine } from "../../shared/components/ErrorLine";
import type { GateView } from "../streams/usePlayGate";
import { WhereToWatch } from "../streams/WhereToWatch";
import type { ChannelList } from "./channelList";

export const NO_CHANNELS = "No live channels available. Set a Primary Live TV playlist on your Brivanta account.";

/** The gate's states other than allowed, or null when it allows. */
export function LiveGateState({ gate, onClose, onRetry }: { gate: GateView; onClose: () => void; onRetry: () => void }) {
  if (gate.kind === "pending") return <div className="live-screen live-screen--state">Checking playback access…</div>;
  if (gate.kind === "where-to-watch") {
    return (
      <div className="live-screen live-screen--state">
        <WhereToWatch asPage live wording={gate.wording} title={null} onClose={onClose} />
      </div>
    );
  }
  if (gate.kind === "error") {
    return (
      <div className="live-screen live-screen--state">
        <ErrorLine>{gate.text}</ErrorLine>
        <button type="button" className="btn" onClick={onRetry}>
          Try again
        </button>
      </div>
    );
  }
  return null;
}

export function LiveLoading({ width }: { width: number }) {
  return (
    <div className="live-screen" data-screen="live">
      <aside className="live-side" style={{ width: width || 340 }} aria-label="Channels">
        <h2>Channels</h2>
        <ul className="live-side__placeholder">
          {Array.from({ length: 8 }, (_, i) => (
            <li key={i} className="live-cat live-cat--placeholder" />
          ))}
        </ul>
      </aside>
      <main className="live-main">
        <p className="muted">Loading channels…</p>
      </main>
    </div>
  );
}

export function LiveNoChannels({ list }: { list: ChannelList }) {
  return (
    <div className="live-screen live-screen--state" data-screen="live">
      <h1>Live TV</h1>
      <span className="badge">{list.source || "—"}</span>
      <p className="muted">{list.message || NO_CHANNELS}</p>
      <Link className="btn" to="/settings">
        Open Settings
      </Link>
    </div>
  );
}
