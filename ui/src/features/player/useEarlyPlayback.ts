// The player screen's early source lookup: runs once the gate allows, plays what it chooses.

import { useEffect, useState } from "react";
import { EarlyLookup, type LookupState } from "../streams/earlyLookup";
import { playableDescriptor } from "../streams/sourceRules";
import { playerController } from "./controller";
import type { PlayerParams } from "./playerRoute";

const IDLE: LookupState = { sources: [], status: "idle", message: null, debrid: false, active: false };

/** `beforeLoad` runs as the lookup's choice goes to the controller (the screen hides the surface). */
export function useEarlyPlayback(params: PlayerParams, run: boolean, beforeLoad: () => void): { lookup: LookupState } {
  const [lookup, setLookup] = useState<LookupState>(IDLE);
  useEffect(() => {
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
    void early.start();
    return () => early.leave();
    // the lookup reruns per title, season and episode
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [run, params.tmdb, params.imdb, params.series, params.season, params.episode]);
  return { lookup };
}
