// The account gate every media-sources screen passes: reading is open to all, a change needs
// an account and otherwise opens the account-required dialog.

import { useCallback, useState, type ReactElement } from "react";
import { useLocation } from "react-router-dom";
import { AccountRequiredGate } from "../../shared/components/AccountRequiredGate";
import { currentSession, restoreSession, sessionKindOf } from "../../shared/session";

/** Whether the page holds an account session (asked again of native, keeping the first on failure). */
export async function hasAccountSession(): Promise<boolean> {
  const first = currentSession() ?? (await restoreSession());
  const again = await restoreSession();
  return sessionKindOf(again ?? first) === "account";
}

export interface AccountGate {
  /** Resolves true when the change may go ahead; false after opening the dialog. */
  requireAccount: () => Promise<boolean>;
  /** The dialog, when open; the screen draws it. */
  gateDialog: ReactElement | null;
}

export function useAccountGate(): AccountGate {
  const location = useLocation();
  const [open, setOpen] = useState(false);
  const requireAccount = useCallback(async () => {
    if (await hasAccountSession()) return true;
    setOpen(true);
    return false;
  }, []);
  const gateDialog = open ? <AccountRequiredGate blockedRoute={`${location.pathname}${location.search}`} onClose={() => setOpen(false)} /> : null;
  return { requireAccount, gateDialog };
}
