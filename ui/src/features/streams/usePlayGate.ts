// The play gate as a screen sees it: pending until the check answers, rerun on `key` changes;
// an answer for an older key or attempt is dropped.

import { useEffect, useState } from "react";
import { useSubject } from "../../shared/useSubject";
import { checkPlayGate, type GateAnswer } from "./playGate";

export type GateView = { kind: "pending" } | GateAnswer;

export function usePlayGate(key: string, attempt = 0): GateView {
  const [view, setView] = useState<GateView>({ kind: "pending" });
  const check = useSubject(`${key}|${attempt}`);
  useEffect(() => {
    const lease = check.lease();
    setView({ kind: "pending" });
    void lease.guard(checkPlayGate()).then(setView);
  }, [check, key, attempt]);
  return view;
}
