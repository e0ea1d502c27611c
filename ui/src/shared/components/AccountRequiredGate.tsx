// The dialog in front of account-only screens for a visitor without an account.

import { Link, useNavigate } from "react-router-dom";
import { Modal } from "./Modal";

export function AccountRequiredGate({ blockedRoute, onClose }: { blockedRoute: string; onClose: () => void }) {
  const navigate = useNavigate();
  return (
    <Modal label="Account required" onClose={onClose} className="gate">
      <h2 className="modal__title">Account required</h2>
      <p>Sign in to use Media Sources, playback, Live TV, and device management.</p>
      <div className="modal__actions">
        <button
          type="button"
          className="btn btn--primary"
          data-autofocus
          onClick={() => navigate("/login", { state: { from: blockedRoute } })}
        >
          Sign in
        </button>
        <Link to="/register" className="btn btn--link">
          Create account
        </Link>
        <button type="button" className="btn" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
