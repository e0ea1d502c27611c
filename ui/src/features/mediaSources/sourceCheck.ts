// The media-source check and its cache: the last answer is kept per profile and forgotten
// when the page leaves that profile. A check answers only the profile it ran for: once
// another profile (or none) is in use, its late answer is dropped and writes nothing.

import { errorText } from "../../shared/bridge";
import { cleanProfileId } from "../../shared/prefs";
import { currentSession, profileLease } from "../../shared/session";
import { cacheRead, cacheWrite } from "../../shared/shell";
import { cacheKeys } from "../../shared/storageKeys";
import { mediaSourcesSmoke, type SmokeAnswer, type SmokePillar } from "./mediaSources";

export interface SourceCheckRecord {
  at: number;
  pillars: SmokePillar[];
}

/**
 * Runs the media-source check and caches its pillars for the profile it ran for. The answer is
 * returned whether or not the cache write succeeds: a cache that cannot be written only loses
 * the record of the last run.
 */
export async function runSourceCheck(now: () => number = Date.now): Promise<SmokeAnswer> {
  const profile = profileLease();
  const answer = await profile.guard(mediaSourcesSmoke());
  const id = cleanProfileId(answer?.profileId) ?? cleanProfileId(currentSession()?.profileId);
  if (id) {
    await profile.guard(
      cacheWrite(cacheKeys.sourceCheck(id), { at: now(), pillars: answer.pillars }).catch((e) =>
        console.warn("[Brivanta]", "source check not cached", errorText(e)),
      ),
    );
  }
  return answer;
}

/** The cached check of a profile (default: the current session's), or null. */
export async function readSourceCheck(profileId?: string | null): Promise<SourceCheckRecord | null> {
  const id = profileId != null ? cleanProfileId(profileId) : cleanProfileId(currentSession()?.profileId);
  if (!id) return null;
  return cacheRead<SourceCheckRecord>(cacheKeys.sourceCheck(id));
}

/** Forgets a profile's cached check (a written null means none is cached). */
export function forgetSourceCheck(profileId: string): Promise<void> {
  return cacheWrite(cacheKeys.sourceCheck(profileId), null);
}
