// What every media-sources screen starts with: the way back to the hub, the heading, the
// introduction, the line for visitors without an account, and the change result lines.

import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { currentSession, sessionKindOf } from "../../shared/session";

export function MediaSourcesFrame({
  title,
  intro,
  readOnlyLine,
  children,
}: {
  title: string;
  intro: ReactNode;
  readOnlyLine: string;
  children: ReactNode;
}) {
  const account = sessionKindOf(currentSession()) === "account";
  return (
    <section className="settings-page">
      <Link to="/media-sources" className="btn btn--link">
        ← Media Sources
      </Link>
      <h1>{title}</h1>
      <p className="muted">{intro}</p>
      {!account && <p className="muted">{readOnlyLine}</p>}
      {children}
    </section>
  );
}

/** One result of the last change: a success line or an error line. */
export function ResultLines({ error, success }: { error: string | null; success: string | null }) {
  return (
    <>
      {error && <ErrorLine>{error}</ErrorLine>}
      {success && (
        <p className="notice-line" role="status">
          {success}
        </p>
      )}
    </>
  );
}
