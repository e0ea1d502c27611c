// What the home screen shows for the state of its load: the loading line, the failure with
// its text, the partial-catalogue banner, the empty state, or the rails.

import type { CatalogRow } from "../../api/catalog";

export const PARTIAL_BANNER =
  "Partial catalog. Default TMDB rows failed to load. Personal rows may still show — try Refresh, or Settings → Storage to clear stale cache.";

export type HomeView =
  | { kind: "loading" }
  | { kind: "failed"; message: string }
  | { kind: "empty" }
  | { kind: "rows"; partialBanner: boolean };

export function homeView(state: { loading: boolean; rows: CatalogRow[]; error: string | null; partial: boolean }): HomeView {
  const content = state.rows.some((r) => r.items.length > 0);
  if (!content) {
    if (state.loading) return { kind: "loading" };
    // A failed load is never drawn as an empty Home: the failure and its text show.
    if (state.error) return { kind: "failed", message: state.error };
    return { kind: "empty" };
  }
  const partialBanner = state.partial && !state.rows.some((r) => r.id.startsWith("provider:"));
  return { kind: "rows", partialBanner };
}
