// Clean-up when the page changes profile: the previous profile's cache files and cached
// media-source check go; device-scoped preferences stay.

import { currentSession, leaveProfile, profileIdOf } from "../../shared/session";
import { clearProfileCache } from "../../shared/shell";
import { forgetSourceCheck } from "../mediaSources/sourceCheck";

function clean(id: string | null | undefined): string | null {
  const t = (id ?? "").trim();
  return t ? t : null;
}

export async function rebindProfile({
  previousProfileId,
  nextProfileId,
}: {
  previousProfileId: string | null | undefined;
  nextProfileId: string | null | undefined;
}): Promise<void> {
  const previous = clean(previousProfileId);
  const next = clean(nextProfileId);
  if (previous === next) return;
  // Work still on its way for the profile in use writes nothing into the caches emptied here.
  if (previous && previous === profileIdOf(currentSession())) leaveProfile();
  if (previous) {
    await clearProfileCache(previous).catch(() => {});
    await forgetSourceCheck(previous).catch(() => {});
  }
  console.info("[BrivantaMS]", "profile rebind", previous ?? "—", "→", next ?? "—", "(device prefs kept)");
}
