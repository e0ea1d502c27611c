// A change on a media-sources screen: busy from the press on, so a second press while one
// runs does nothing; it passes the account gate and its confirmation first, clears the result
// lines when it starts and ends with one success line or one error line. The lines tell the
// latest thing: a list load's failure is shown there too, and the next line replaces it.
// Once the screen has gone, nothing of a change is written back. A change is about the
// profile in use: once another profile is in use it ends unseen (no line), and the screen is
// free for the next change.

import { useEffect, useState } from "react";
import { errorText } from "../../shared/bridge";
import type { ListLoad } from "../../shared/listLoad";
import { profileLease } from "../../shared/session";
import type { Lease } from "../../shared/subject";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { useAccountGate } from "./accountGate";

export interface ChangeOptions {
  /** Passes the account gate first (default true). */
  gate?: boolean;
  /** Clears the result lines when the change starts (default true). */
  clear?: boolean;
  /** Asked after the gate; declining cancels the change and leaves the screen as it was. */
  confirm?: string | null;
}

/**
 * Runs `work`; its answer (a text) becomes the success line, its failure the error line. The
 * work is handed the change's lease, so that what it does itself with an answer (a toast, a
 * list read) is dropped too once the screen or the profile has been left.
 */
export type RunChange = (work: (lease: Lease) => Promise<string | null | void>, options?: ChangeOptions) => Promise<void>;

interface Lines {
  error: string | null;
  success: string | null;
  /** The error line is a list load's failure, which the next load takes away. */
  fromLoad: boolean;
}

const NO_LINES: Lines = { error: null, success: null, fromLoad: false };

export function useChange(load?: ListLoad<unknown>, textOf: (failure: unknown) => string = errorText) {
  const screen = useSubject();
  const { busy, run } = useBusyAction(screen, profileLease);
  const [lines, setLines] = useState<Lines>(NO_LINES);
  const { requireAccount, gateDialog } = useAccountGate();

  useEffect(() => {
    if (!load) return;
    if (load.status === "failed") setLines({ error: load.error, success: null, fromLoad: true });
    else setLines((shown) => (shown.fromLoad ? NO_LINES : shown));
  }, [load]);

  const change: RunChange = async (work, { gate = true, clear = true, confirm = null } = {}) => {
    if (run.running()) return;
    await run(async (lease) => {
      try {
        if (gate && !(await lease.guard(requireAccount()))) return;
        if (confirm && !window.confirm(confirm)) return;
        if (clear) setLines(NO_LINES);
        const line = await lease.guard(work(lease));
        if (line) setLines({ error: null, success: line, fromLoad: false });
      } catch (e) {
        setLines({ error: textOf(e), success: null, fromLoad: false });
      }
    });
  };

  /** Shows `text` as the error line, outside a change. */
  const fail = (text: string) => setLines({ error: text, success: null, fromLoad: false });
  /** Shows `text` as the success line, outside a change. */
  const succeed = (text: string) => setLines({ error: null, success: text, fromLoad: false });
  const clearError = () => setLines((shown) => ({ ...shown, error: null, fromLoad: false }));
  const clearSuccess = () => setLines((shown) => ({ ...shown, success: null }));

  return { busy, change, fail, succeed, clearError, clearSuccess, error: lines.error, success: lines.success, gateDialog, requireAccount };
}
