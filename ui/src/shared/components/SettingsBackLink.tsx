// The way back from a settings page to the settings list.

import { Link } from "react-router-dom";

export function SettingsBackLink() {
  return (
    <Link to="/settings" className="btn btn--link">
      ← Settings
    </Link>
  );
}
