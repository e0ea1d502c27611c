// The update dialog, a root component: checks once at start and again on every request from
// the About screen, and offers a newer build. A required one cannot be put off.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/bridge";
import { Subject } from "../../shared/subject";
import { Modal } from "../../shared/components/Modal";
import { installUpdate, type UpdateCheckResult } from "./update";
import { CHECK_UPDATE_EVENT, postponeBuild, runUpdateCheck, type PromptState } from "./updateCheck";

export function UpdatePrompt() {
  const [state, setState] = useState<PromptState>("idle");
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  // One run at a time: each check, and an install, takes the place of the run before, so only
  // the newest check's outcome is shown and none replaces an install under way.
  const [runs] = useState(() => new Subject());
  const installing = useRef(false);

  const check = useCallback(
    async (manual: boolean) => {
      if (installing.current) return;
      const lease = runs.renew();
      setState("checking");
      setError(null);
      const outcome = await lease.guard(runUpdateCheck(manual));
      setResult(outcome.result);
      setError(outcome.error);
      setState(outcome.state);
    },
    [runs],
  );

  useEffect(() => {
    void check(false);
    const onRequest = () => void check(true);
    window.addEventListener(CHECK_UPDATE_EVENT, onRequest);
    return () => {
      runs.end();
      window.removeEventListener(CHECK_UPDATE_EVENT, onRequest);
    };
  }, [check, runs]);

  if (state === "idle" || state === "checking") return null;

  const manifest = result?.manifest ?? null;
  const required = result?.required === true;

  /** On success the program ends, so the dialog stays on the installing text until then. */
  const install = async () => {
    if (!manifest || installing.current) return;
    installing.current = true;
    const lease = runs.renew();
    setState("installing");
    setError(null);
    try {
      await lease.guard(installUpdate(manifest));
    } catch (e) {
      installing.current = false;
      setError(errorText(e));
      setState("error");
    }
  };

  const later = async () => {
    if (manifest) await postponeBuild(manifest.build).catch(() => undefined);
    setState("idle");
  };

  const close = () => {
    if (!required && state !== "installing") setState("idle");
  };

  return (
    <Modal
      label={required ? "Update required" : "Update available"}
      onClose={close}
      locked={required || state === "installing"}
      className="update-dialog"
    >
      <div className="update-card" data-required={required || undefined}>
        {manifest && result && (
          <>
            <h2>{required ? "Update required" : "Update available"}</h2>
            <p>{`${result.currentVersion} (build ${result.currentBuild}) → ${manifest.version} (build ${manifest.build})`}</p>
            {manifest.notes && <p className="update-card__notes">{manifest.notes}</p>}
            {state === "installing" ? (
              <p role="status">Downloading and installing… The app will restart.</p>
            ) : (
              <div className="account-line">
                <button type="button" className="btn btn--primary" onClick={() => void install()}>
                  Update now
                </button>
                {!required && (
                  <button type="button" className="btn" onClick={() => void later()}>
                    Later
                  </button>
                )}
              </div>
            )}
          </>
        )}
        {error && (
          <p className="error-line" role="alert">
            {error}
          </p>
        )}
        {state === "error" && !required && (
          <button type="button" className="btn" onClick={close}>
            Close
          </button>
        )}
      </div>
    </Modal>
  );
}
