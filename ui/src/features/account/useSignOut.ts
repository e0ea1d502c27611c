// Leaving the account from an account screen: the page forgets the session and opens the
// guest profile choice; signing out tells native first.

import { useCallback } from "react";
import { useNavigate } from "react-router-dom";
import { setSession } from "../../shared/session";
import { authApi } from "./authApi";

/** Forgets the session and opens the guest profile choice (after a sign-out or a revoked device). */
export function useLeaveAccount(): () => void {
  const navigate = useNavigate();
  return useCallback(() => {
    setSession(null);
    navigate("/whos-watching", { replace: true });
  }, [navigate]);
}

/** Signs out natively, then leaves the account; a refusal is passed to the caller. */
export function useSignOut(): () => Promise<void> {
  const leaveAccount = useLeaveAccount();
  return useCallback(async () => {
    await authApi.signOut();
    leaveAccount();
  }, [leaveAccount]);
}
