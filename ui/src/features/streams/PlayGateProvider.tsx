// The play gate around the main layout's content: Play and Sources actions run through
// `usePlayGateAction`, one at a time; a refused one opens the where-to-watch dialog, a failed
// check the "Could not check Media Sources" dialog.

import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import { errorText } from "../../shared/bridge";
import { Modal } from "../../shared/components/Modal";
import type { Lease } from "../../shared/subject";
import { checkPlayGate, GATE_ERROR_TITLE, type Wording } from "./playGate";
import { WhereToWatch } from "./WhereToWatch";

export interface GateContext {
  title?: string | null;
  year?: number | null;
  live?: boolean;
}

type Dialog =
  | { kind: "where"; wording: Wording; context: GateContext }
  | { kind: "error"; text: string };

interface PlayGateApi {
  busy: boolean;
  /** Runs `run` once the gate allows it; with a lease (the pressing screen's), a gate answer
   * that lands after it lapsed runs nothing and opens no dialog. */
  runOrWhereToWatch: (context: GateContext, run: () => Promise<unknown> | unknown, lease?: Lease) => Promise<void>;
}

const Ctx = createContext<PlayGateApi | null>(null);

export function PlayGateProvider({ children }: { children: ReactNode }) {
  const [busy, setBusy] = useState(false);
  // The press being checked (null when none). A press whose screen is left lets go at once, so
  // the next screen's Play is not held by a check whose answer will be dropped anyway.
  const running = useRef<object | null>(null);
  const [dialog, setDialog] = useState<Dialog | null>(null);

  const runOrWhereToWatch = useCallback(async (context: GateContext, run: () => Promise<unknown> | unknown, lease?: Lease) => {
    if (running.current) return;
    const press = {};
    running.current = press;
    setBusy(true);
    const release = () => {
      if (running.current !== press) return;
      running.current = null;
      setBusy(false);
    };
    const stopFollowing = lease?.onLapse(release);
    try {
      const answer = await checkPlayGate();
      if (lease && !lease.live) return;
      if (answer.kind === "allowed") await run();
      else if (answer.kind === "where-to-watch") setDialog({ kind: "where", wording: answer.wording, context });
      else setDialog({ kind: "error", text: answer.text });
    } catch (e) {
      if (!lease || lease.live) setDialog({ kind: "error", text: errorText(e) });
    } finally {
      stopFollowing?.();
      release();
    }
  }, []);

  const close = () => setDialog(null);
  return (
    <Ctx.Provider value={{ busy, runOrWhereToWatch }}>
      {children}
      {dialog?.kind === "where" && (
        <WhereToWatch wording={dialog.wording} title={dialog.context.title} year={dialog.context.year} live={dialog.context.live} onClose={close} />
      )}
      {dialog?.kind === "error" && (
        <Modal label={GATE_ERROR_TITLE} onClose={close}>
          <h2>{GATE_ERROR_TITLE}</h2>
          <p className="muted">{dialog.text}</p>
          <button type="button" className="btn" onClick={close}>
            Close
          </button>
        </Modal>
      )}
    </Ctx.Provider>
  );
}

/** The gate of the surrounding layout; outside one (tests) the action runs unguarded. */
export function usePlayGateAction(): PlayGateApi {
  return useContext(Ctx) ?? { busy: false, runOrWhereToWatch: async (_c, run) => void (await run()) };
}
