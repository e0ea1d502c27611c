// Play and Sources actions of the browsing screens, through the layout's play gate.

import { useNavigate } from "react-router-dom";
import { playbackStartPath, sourcesPath, type PlayTitle } from "./playbackStart";
import { usePlayGateAction } from "./PlayGateProvider";

export function usePlaybackStart() {
  const navigate = useNavigate();
  const gate = usePlayGateAction();
  return {
    busy: gate.busy,
    play: (title: PlayTitle, season?: number | null, episode?: number | null, progress?: number | null, runtime?: number | null) =>
      gate.runOrWhereToWatch({ title: title.title, year: title.year }, async () =>
        navigate(await playbackStartPath(title, season ?? 1, episode ?? 1, progress, runtime)),
      ),
    sources: (title: Pick<PlayTitle, "id" | "title" | "year">, season?: number | null, episode?: number | null) =>
      gate.runOrWhereToWatch({ title: title.title, year: title.year }, () =>
        navigate(sourcesPath(title.id, Math.max(1, season ?? 1), Math.max(1, episode ?? 1))),
      ),
  };
}
