// The picture of the current profile, for the header's profile chip.

import type { PageSession } from "../../shared/session";
import { profileIdOf, sessionKindOf } from "../../shared/session";
import { authApi } from "./authApi";
import { avatarUrlFor } from "./avatars";

export async function currentProfileAvatar(session: PageSession | null): Promise<string | null> {
  const id = profileIdOf(session);
  if (!id) return null;
  if (sessionKindOf(session) === "guest") {
    const guests = await authApi.listGuestProfiles();
    return avatarUrlFor(guests.find((g) => g.id === id)?.avatar ?? null);
  }
  const [profiles, avatars] = await Promise.all([authApi.listProfiles(), authApi.listAvatars().catch(() => [])]);
  const profile = profiles.find((p) => p.id === id);
  if (!profile?.avatarId) return null;
  const item = avatars.find((a) => a.id === profile.avatarId);
  return avatarUrlFor({ id: profile.avatarId, url: item?.url });
}
