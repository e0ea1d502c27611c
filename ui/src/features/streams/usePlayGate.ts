// The play gate as a screen sees it: pending until the check answers, rerun on `key` changes;
// an answer for an older key or attempt is dropped, and never read for the new one: from the
// draw the key changes in, the view is pending until the new check answers.

import { useEffect, useState } from "react";
import { useSubject } from "../../shared/useSubject";
import { checkPlayGate, type GateAnswer } from "./playGate";

export type GateView = { kind: "pending" } | GateAnswer;

const PENDING: GateView = { kind: "pending" };

export function usePlayGate(key: string, attempt = 0): GateView {
  const subjectKey = `${key}|${attempt}`;
  const [answer, setAnswer] = useState<{ key: string; view: GateView } | null>(null);
  const check = useSubject(subjectKey);
  useEffect(() => {
    const lease = check.lease();
    setAnswer(null);
    void lease.guard(checkPlayGate()).then((view) => setAnswer({ key: subjectKey, view }));
  }, [check, subjectKey]);
  return answer?.key === subjectKey ? answer.view : PENDING;
}
