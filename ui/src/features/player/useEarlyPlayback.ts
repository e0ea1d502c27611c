// The player screen's early source lookup: runs once the gate allows, plays what it chooses.
// A lookup is the profile's that was in use when it began: after a switch or a sign-out it is
// left, so its last link or debrid answer plays nothing, and the lookup runs again for the
// profile now in use and its own source rules.

import { useEffect, useState } from "react";
import { profileLease } from "../../shared/session";
import { useProfileId } from "../../shared/useProfile";
import { EarlyLookup, type LookupState } from "../streams/earlyLookup";
import { playableDescriptor } from "../streams/sourceRules";
import { playerController } from "./controller";
import type { PlayerParams } from "./playerRoute";

const IDLE: LookupState = { sources: [], status: "idle", message: null, debrid: false, active: false };

/**
 * `beforeLoad` runs as the lookup's choice goes to the controller (the screen hides the surface).
 * The lookup's state belongs to the title, season, episode and profile it was made for: from the
 * draw in which any of them changes it reads idle, so the switch list, texts and status of the
 * one before never show under the next, not even for the draw before the next lookup starts.
 */
export function useEarlyPlayback(params: PlayerParams, run: boolean, beforeLoad: () => void): { lookup: LookupState } {
  const profileId = useProfileId();
  const key = `${profileId}|${params.tmdb}|${params.imdb}|${params.series}|${params.season}|${params.episode}`;
  const [kept, setKept] = useState<{ key: string; state: LookupState }>({ key, state: IDLE });
  useEffect(() => {
    const setLookup = (state: LookupState) => setKept({ key, state });
    if (!run) {
      setLookup(IDLE);
      return;
    }
    const controller = playerController();
    const early = new EarlyLookup(
      {
        type: params.series ? "tv" : "movie",
        tmdb: params.tmdb,
        imdb: params.imdb,
        title: params.title,
        year: params.year,
        season: params.season,
        episode: params.episode,
      },
      async (item, queue) => {
        beforeLoad();
        const kind = item.lane === "playlist" ? "PLAYLIST" : "ADDON";
        const descriptor = playableDescriptor({
          url: item.url,
          kind,
          provider: item.provider,
          title: params.title,
          startPositionSec: params.start,
          candidates: item.candidates,
          formatMemoryKey: kind === "PLAYLIST" ? item.id : null,
          headers: item.headers,
        });
        await controller.loadPlayable(descriptor, queue);
      },
      setLookup,
    );
    // Left the moment the profile changes, ahead of the draw that starts the next lookup.
    const stopWatching = profileLease().onLapse(() => early.leave());
    void early.start();
    return () => {
      stopWatching();
      early.leave();
    };
    // the lookup reruns per title, season, episode and profile (the key names them)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [run, key]);
  return { lookup: run && kept.key === key ? kept.state : IDLE };
}
