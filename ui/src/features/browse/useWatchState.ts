// Re-renders a component whenever any watch-state set changes.

import { useSyncExternalStore } from "react";
import { subscribeWatchState, watchStateVersion } from "./watchState";

export function useWatchState(): number {
  return useSyncExternalStore(subscribeWatchState, watchStateVersion);
}
