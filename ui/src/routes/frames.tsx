// The guards in front of the browsing screens.

import { useEffect, useRef, useState } from "react";
import { Navigate, Outlet, useLocation, useNavigate } from "react-router-dom";
import { AccountRequiredGate } from "../shared/components/AccountRequiredGate";
import { accountGuardAllows, lastBrowseRoute, profileGuardDecision, type GuardDecision } from "../shared/routing";
import { restoreSession } from "../shared/session";
import { useSubject } from "../shared/useSubject";

/**
 * Restores the session on every change of the path and keeps the decision of the latest
 * answer; until the first answer it holds null. An answer for a path left since is dropped.
 */
function useRestoredDecision<T>(decide: (s: Awaited<ReturnType<typeof restoreSession>>) => T): T | null {
  const { pathname } = useLocation();
  const [decision, setDecision] = useState<T | null>(null);
  const path = useSubject(pathname);
  const decideRef = useRef(decide);
  decideRef.current = decide;
  useEffect(() => {
    void path.lease().guard(restoreSession()).then((session) => setDecision(decideRef.current(session)));
  }, [pathname, path]);
  return decision;
}

export function ProfileGuard() {
  const decision = useRestoredDecision<GuardDecision>(profileGuardDecision);
  if (!decision) return <div className="guard-loading">Loading…</div>;
  if (!decision.show) return <Navigate to={decision.redirect} replace />;
  return <Outlet />;
}

export function AccountGuard() {
  const allowed = useRestoredDecision<boolean>(accountGuardAllows);
  const location = useLocation();
  const navigate = useNavigate();
  if (allowed === null) return <div className="guard-loading">Loading…</div>;
  if (!allowed) {
    return (
      <AccountRequiredGate
        blockedRoute={location.pathname + location.search}
        onClose={() => navigate(lastBrowseRoute(), { replace: true })}
      />
    );
  }
  return <Outlet />;
}
