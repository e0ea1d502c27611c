// A change on a media-sources screen: it passes the account gate first, runs busy, and ends
// with one success line or one error line.

import { useState } from "react";
import { useBusyAction } from "../../shared/useBusyAction";
import { useAccountGate } from "./accountGate";

export function useChange() {
  const { busy, run, isAlive } = useBusyAction();
  const { requireAccount, gateDialog } = useAccountGate();
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  /** Runs `work` behind the gate; its answer (a text) becomes the success line. */
  const change = async (work: () => Promise<string | null | void>) => {
    if (!(await requireAccount())) return;
    await run(async () => {
      const line = await work();
      if (!isAlive()) return;
      setError(null);
      setSuccess(line ?? null);
    }, (text) => {
      setSuccess(null);
      setError(text);
    });
  };

  const fail = (text: string) => {
    setSuccess(null);
    setError(text);
  };

  const clearError = () => setError(null);

  return { busy, change, fail, clearError, error, success, setSuccess, gateDialog, requireAccount };
}
