// "Back" at the top of the sign-in and registration screens.

import { useLocation, useNavigate } from "react-router-dom";
import { authBackFallback } from "../../shared/routing";

export function AuthBackButton() {
  const location = useLocation();
  const navigate = useNavigate();
  const onClick = () => {
    // The first entry of this window has the key "default": there is nothing to go back to.
    if (location.key !== "default") navigate(-1);
    else navigate(authBackFallback(), { replace: true });
  };
  return (
    <button type="button" className="btn btn--back" onClick={onClick}>
      Back
    </button>
  );
}
