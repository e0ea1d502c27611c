// The profile in use, for a component: it draws again when another profile (or none) is in
// use, so a screen that stays drawn follows the profile rather than what it read at its first
// draw.

import { useSyncExternalStore } from "react";
import { currentSession, onProfileChange, profileIdOf } from "./session";

/** The id of the profile in use (null when none); the caller draws again when it changes. */
export function useProfileId(): string | null {
  return useSyncExternalStore(onProfileChange, () => profileIdOf(currentSession()));
}
