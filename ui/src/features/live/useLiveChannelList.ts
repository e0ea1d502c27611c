// The live TV screen's channel list: loaded on entering (the automatic tune follows the first
// list with channels), again when the Primary playlist changes other than by an import, when channels become
// ready while none are listed; a guide that became ready, or a list loaded again, asks the guide
// to fetch again. Every load, a reload too, shows as loading until the latest one's list is set;
// an older answer arriving after a newer one was set is dropped, so it cannot replace it.

import { useCallback, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { loadChannelList, type ChannelList } from "./channelList";
import { onLiveChannelsReady, onLiveEpgReady, onLivePrimaryChanged } from "./liveEvents";

export interface LiveChannelList {
  list: ChannelList | null;
  setList: Dispatch<SetStateAction<ChannelList | null>>;
  /** True while a load (the first one or a reload) runs. */
  loading: boolean;
  /** Loads and listens; answers the stop, which ends the listeners and any load on its way. */
  start: () => () => void;
  /** The token the guide fetches again on. */
  guideToken: number;
}

/** What a channel list session reads and writes. */
export interface ChannelListSession {
  load: () => Promise<ChannelList>;
  /** Builds what drawing a loaded list needs, before it is set. */
  prepare?: (list: ChannelList) => Promise<void>;
  setList: (list: ChannelList) => void;
  setLoading: (loading: boolean) => void;
  /** The guide is to fetch again. */
  renewGuide: () => void;
  /** The first list set with channels and a Primary. */
  onFirstLoad: (list: ChannelList) => void;
  /** The number of channels listed now. */
  listed: () => number;
}

/**
 * Loads the list and follows the live events until the answered stop. The first list set with
 * channels runs the automatic tune: the first load's, or, should a reload's answer be set before
 * it (the first one's is then dropped), that one. A first list without channels (an import still
 * preparing them, no Primary yet, a failed load) leaves it to the list that brings them, since
 * no channel was shown yet.
 */
export function startChannelListSession(s: ChannelListSession): () => void {
  let ended = false;
  let started = 0;
  let set = 0;
  let firstPending = true;
  const run = async (reason?: string) => {
    const mine = ++started;
    const current = () => !ended && mine > set;
    s.setLoading(true);
    const next = await s.load();
    if (!current()) return;
    await s.prepare?.(next).catch(() => undefined);
    if (!current()) return;
    set = mine;
    s.setList(next);
    if (mine === started) s.setLoading(false);
    if (reason) s.renewGuide();
    if (!firstPending || next.channels.length === 0 || next.noPrimary) return;
    firstPending = false;
    s.onFirstLoad(next);
  };
  void run();
  const offs = [
    onLivePrimaryChanged((p) => {
      if (p?.reason !== "import") void run("primary");
    }),
    onLiveChannelsReady(() => {
      if (s.listed() === 0) void run("ready");
    }),
    onLiveEpgReady(() => s.renewGuide()),
  ];
  return () => {
    ended = true;
    for (const off of offs) off();
  };
}

/**
 * `onFirstLoad` runs once, after the first list set with channels and a Primary.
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
  const start = useCallback(
    () =>
      startChannelListSession({
        load: () => loadChannelList(),
        prepare: (next) => prepared.current?.(next) ?? Promise.resolve(),
        setList,
        setLoading,
        renewGuide: () => setGuideToken((t) => t + 1),
        onFirstLoad: (next) => firstLoad.current(next),
        listed: () => listRef.current?.channels.length ?? 0,
      }),
    [],
  );

  return { list, setList, loading, start, guideToken };
}
