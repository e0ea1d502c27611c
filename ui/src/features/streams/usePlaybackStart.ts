// Play and Sources actions of the browsing screens, through the layout's play gate. A press
// belongs to the screen it was made on: once that screen is gone, the gate's answer and the
// route it would open are dropped.

import { useNavigate } from "react-router-dom";
import { useSubject } from "../../shared/useSubject";
import { playbackStartPath, sourcesPath, type PlayTitle } from "./playbackStart";
import { usePlayGateAction } from "./PlayGateProvider";

export function usePlaybackStart() {
  const navigate = useNavigate();
  const gate = usePlayGateAction();
  const screen = useSubject();
  return {
    busy: gate.busy,
    play: (title: PlayTitle, season?: number | null, episode?: number | null, progress?: number | null, runtime?: number | null) => {
      const lease = screen.lease();
      return gate.runOrWhereToWatch(
        { title: title.title, year: title.year },
        // Not guarded: the gate waits for this run to end before it takes the next press.
        async () => {
          const path = await playbackStartPath(title, season ?? 1, episode ?? 1, progress, runtime);
          if (lease.live) navigate(path);
        },
        lease,
      );
    },
    sources: (title: Pick<PlayTitle, "id" | "title" | "year">, season?: number | null, episode?: number | null) =>
      gate.runOrWhereToWatch(
        { title: title.title, year: title.year },
        () => navigate(sourcesPath(title.id, Math.max(1, season ?? 1), Math.max(1, episode ?? 1))),
        screen.lease(),
      ),
  };
}
