// The play gate as a screen sees it: pending until the check answers, rerun on `key` changes.

import { useEffect, useState } from "react";
import { checkPlayGate, type GateAnswer } from "./playGate";

export type GateView = { kind: "pending" } | GateAnswer;

export function usePlayGate(key: string, attempt = 0): GateView {
  const [view, setView] = useState<GateView>({ kind: "pending" });
  useEffect(() => {
    let alive = true;
    setView({ kind: "pending" });
    checkPlayGate().then((answer) => alive && setView(answer));
    return () => {
      alive = false;
    };
  }, [key, attempt]);
  return view;
}
