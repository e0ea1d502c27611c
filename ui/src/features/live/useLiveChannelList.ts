// The live TV screen's channel list: loaded on entering (the automatic tune follows the first
// load), again when the Primary playlist changes other than by an import, when channels become
// ready while none are listed; a guide that became ready, or a list loaded again, asks the guide
// to fetch again.

import { useCallback, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { loadChannelList, type ChannelList } from "./channelList";
import { onLiveChannelsReady, onLiveEpgReady, onLivePrimaryChanged } from "./liveEvents";

export interface LiveChannelList {
  list: ChannelList | null;
  setList: Dispatch<SetStateAction<ChannelList | null>>;
  loading: boolean;
  /** Loads and listens; answers the stop, which ends the listeners and any load on its way. */
  start: () => () => void;
  /** The token the guide fetches again on. */
  guideToken: number;
}

/**
 * `onFirstLoad` runs after the load without a reason when the list has channels and a Primary.
 * `prepare` runs on each loaded list before it is set, to build what drawing it needs in tasks
 * of its own.
 */
export function useLiveChannelList(onFirstLoad: (list: ChannelList) => void, prepare?: (list: ChannelList) => Promise<void>): LiveChannelList {
  const [list, setList] = useState<ChannelList | null>(null);
  const [loading, setLoading] = useState(false);
  const [guideToken, setGuideToken] = useState(0);
  const listRef = useRef(list);
  listRef.current = list;
  const firstLoad = useRef(onFirstLoad);
  firstLoad.current = onFirstLoad;
  const prepared = useRef(prepare);
  prepared.current = prepare;

  // Each start is a session of its own; its stop ends it, so a load still on its way when the
  // screen is left (or entered again) sets nothing and tunes nothing.
  const session = useRef(0);

  const load = useCallback(async (live: () => boolean, reason?: string) => {
    setLoading(true);
    const next = await loadChannelList();
    if (!live()) return;
    await prepared.current?.(next).catch(() => undefined);
    if (!live()) return;
    setList(next);
    setLoading(false);
    if (reason) setGuideToken((t) => t + 1);
    if (reason || next.channels.length === 0 || next.noPrimary) return;
    firstLoad.current(next);
  }, []);

  const start = useCallback(() => {
    const mine = ++session.current;
    const live = () => session.current === mine;
    void load(live);
    const offs = [
      onLivePrimaryChanged((p) => {
        if (p?.reason !== "import") void load(live, "primary");
      }),
      onLiveChannelsReady(() => {
        if ((listRef.current?.channels.length ?? 0) === 0) void load(live, "ready");
      }),
      onLiveEpgReady(() => setGuideToken((t) => t + 1)),
    ];
    return () => {
      if (session.current === mine) session.current++;
      for (const off of offs) off();
    };
  }, [load]);

  return { list, setList, loading, start, guideToken };
}
