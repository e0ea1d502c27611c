// The live TV screen's tuned channel: tuning (the adult filter's refusal, which also stops what
// played, the now and next titles, the surface hidden before the load, the controller's load
// of the channel), the wait
// cover that fades once the picture has run for a moment, the wait and error plates, the
// diagnostic lines about them, and Refresh. The now and next titles a tune learns are kept
// beside the channel list (by channel id), so learning them changes one entry and leaves the
// list, and everything indexed from it, as it is.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { errorText } from "../../shared/bridge";
import { Subject, type Lease } from "../../shared/subject";
import { useSubject } from "../../shared/useSubject";
import { isMockMode, sampleLiveEpg } from "../../shared/dataMode";
import type { PlayerController } from "../player/controller";
import type { ControllerState } from "../player/controllerState";
import { playerApi } from "../player/player";
import { playableDescriptor } from "../streams/sourceRules";
import { hiddenByAdultFilter, type AdultFilter, type ChannelList, type LiveChannel } from "./channelList";
import { liveEpg, liveLogoTrace } from "./live";
import { quiet, storeLastChannel } from "./liveSettings";

export type Cover = "on" | "leaving" | "off";

const trace = (line: string) => void liveLogoTrace(line).catch(() => undefined);

interface Inputs {
  controller: PlayerController;
  state: ControllerState;
  list: ChannelList | null;
  filter: AdultFilter;
  area: RefObject<HTMLDivElement | null>;
}

/** Now and next titles learnt by tunes, by channel id. */
export type LearntTitles = ReadonlyMap<string, { nowPlaying?: string; nextPlaying?: string }>;

const NONE_LEARNT: LearntTitles = new Map();

/** The channel with the titles learnt for it, or the channel itself when none were. */
export function withLearntTitles(channel: LiveChannel, learnt: LearntTitles): LiveChannel {
  const titles = learnt.get(channel.id);
  return titles ? { ...channel, ...titles } : channel;
}

/**
 * The titles learnt with a tune's now and next for `id`: both replace what was known, a missing
 * one clears it, so a next programme without a current one leaves no old now title behind.
 */
export function learnTitles(learnt: LearntTitles, id: string, now: string | null, next: string | null): LearntTitles {
  return new Map(learnt).set(id, { nowPlaying: now || undefined, nextPlaying: next || undefined });
}

export interface TunedChannel {
  activeId: string | null;
  /** The active channel with the titles learnt for it. */
  active: LiveChannel | null;
  /** The now and next titles learnt since the list loaded. */
  learnt: LearntTitles;
  /** Set once a channel has been tuned, by the user, the URL or the automatic tune. */
  tunedOnce: RefObject<boolean>;
  tune: (channel: LiveChannel) => Promise<void>;
  refresh: () => void;
  /** The controller offers a live refresh for the active channel. */
  refreshOffered: boolean;
  tuneError: string | null;
  hiddenNotice: boolean;
  cover: Cover;
  logoBroken: boolean;
  markLogoBroken: () => void;
  waitPlate: boolean;
  errorPlate: boolean;
}

interface TuneDeps {
  controller: Pick<PlayerController, "loadPlayable" | "stop">;
  filter: AdultFilter;
  /** The video area once it is drawn, or null. */
  videoArea: () => Promise<Element | null>;
  /** Live while this tune is the latest one of a screen still shown. */
  lease: Lease;
  /** The titles of the programmes on now and next, when the guide knows either or has programmes. */
  onNowNext: (now: string | null, next: string | null) => void;
}

export type TuneOutcome = "hidden" | "overtaken" | "loaded" | { error: string };

/**
 * Tunes a channel: one the adult filter hides is not played, and whatever played before it
 * stops, so its sound does not carry on under the notice. Otherwise the channel is remembered
 * as the last one, its now and next titles are asked for, the surface gets the area's bounds
 * hidden (at least 320 by 180) and is hidden, and the controller loads the channel; a tune
 * overtaken by a newer one, a stop, or the screen's end, stops at its next step and writes
 * nothing more.
 */
export async function tuneChannel(channel: LiveChannel, deps: TuneDeps): Promise<TuneOutcome> {
  if (hiddenByAdultFilter(channel, deps.filter)) {
    await deps.controller.stop().catch(() => undefined);
    await quiet(playerApi.surfaceHide());
    return "hidden";
  }
  storeLastChannel(channel.id, deps.lease);
  const epg = isMockMode() ? Promise.resolve(sampleLiveEpg(channel.id)) : liveEpg(channel.id);
  void epg
    .then((answer) => {
      // A guide that answers with programmes but nothing on now or next (every listing has
      // ended) clears what an earlier tune learnt: that title is over too.
      if (answer.now?.title || answer.next?.title || answer.available)
        deps.onNowNext(answer.now?.title || null, answer.next?.title || null);
    })
    .catch(() => undefined);
  const el = await deps.videoArea();
  if (!deps.lease.live) return "overtaken";
  if (el) {
    const r = el.getBoundingClientRect();
    await quiet(
      playerApi.surfaceSetBounds({
        x: Math.round(r.left),
        y: Math.round(r.top),
        width: Math.max(320, Math.round(r.width)),
        height: Math.max(180, Math.round(r.height)),
        visible: false,
      }),
    );
    if (!deps.lease.live) return "overtaken";
  }
  await quiet(playerApi.surfaceHide());
  if (!deps.lease.live) return "overtaken";
  try {
    await deps.controller.loadPlayable(
      playableDescriptor({
        url: channel.url,
        candidates: channel.candidates ?? [channel.url],
        formatMemoryKey: channel.id,
        kind: "LIVE",
        isLive: true,
        title: channel.name,
      }),
    );
    return "loaded";
  } catch (e) {
    const text = errorText(e);
    return { error: text.startsWith("Error") ? text : `Error: ${text}` };
  }
}

/**
 * A list loaded again without the active channel: the channel is no longer active, so what the
 * controller plays of it stops (its sound would go on with nothing shown). Answers whether it did.
 */
export function stopGoneChannel(list: ChannelList | null, activeId: string | null, controller: Pick<PlayerController, "stop">): boolean {
  if (!list || activeId === null || list.channels.some((c) => c.id === activeId)) return false;
  void controller.stop().catch(() => undefined);
  return true;
}

export function useTunedChannel({ controller, state, list, filter, area }: Inputs): TunedChannel {
  const [activeId, setActiveId] = useState<string | null>(null);
  const tunedOnce = useRef(false);
  // Live while the screen is shown; each tune is a subject of its own, which a newer tune, a
  // stop of the active channel or the screen's end lapses.
  const screen = useSubject();
  const [tunes] = useState(() => new Subject());
  const [tuneError, setTuneError] = useState<string | null>(null);
  const [hiddenNotice, setHiddenNotice] = useState(false);
  const [cover, setCover] = useState<Cover>("on");
  const [logoBroken, setLogoBroken] = useState(false);
  // The controller's state counts for the active channel only after its load has reset it.
  const [fresh, setFresh] = useState(false);
  const filterRef = useRef(filter);
  filterRef.current = filter;

  // Titles learnt for an older list are dropped with it, as a reload brings its own.
  const [learntFor, setLearntFor] = useState<{ list: ChannelList | null; titles: LearntTitles }>({ list: null, titles: NONE_LEARNT });
  const learnt = learntFor.list === list ? learntFor.titles : NONE_LEARNT;
  const listRef = useRef(list);
  listRef.current = list;

  const listed = useMemo(() => list?.channels.find((c) => c.id === activeId) ?? null, [list, activeId]);
  const active = useMemo(() => listed && withLearntTitles(listed, learnt), [listed, learnt]);

  // Leaving the screen ends every tune on its way, and a tune asked for afterwards does nothing.
  useEffect(() => () => tunes.end(), [tunes]);

  const tune = useCallback(
    async (channel: LiveChannel) => {
      if (!screen.lease().live) return;
      tunedOnce.current = true;
      const lease = tunes.renew();
      const hidden = hiddenByAdultFilter(channel, filterRef.current);
      setHiddenNotice(hidden);
      setActiveId(hidden ? null : channel.id);
      if (!hidden) {
        setTuneError(null);
        setLogoBroken(false);
        setFresh(false);
        setCover("on");
      }
      const outcome = await tuneChannel(channel, {
        controller,
        filter: filterRef.current,
        videoArea: async () => {
          // The first tune can come before the video area is drawn; the surface needs its
          // bounds before the engine loads, so wait a few frames for it.
          for (let i = 0; i < 30 && !area.current; i++) await new Promise((r) => requestAnimationFrame(() => r(null)));
          return area.current;
        },
        lease,
        onNowNext: (now, next) =>
          setLearntFor((held) => {
            const current = listRef.current;
            return { list: current, titles: learnTitles(held.list === current ? held.titles : NONE_LEARNT, channel.id, now, next) };
          }),
      });
      if (typeof outcome === "object") setTuneError(outcome.error);
    },
    [controller, area, screen, tunes],
  );

  // The load's reset marks the controller's state as the active channel's.
  useEffect(() => {
    if (activeId && !fresh && state.timeToFirstFrameMs === null && !state.liveRefresh) setFresh(true);
  }, [activeId, fresh, state.timeToFirstFrameMs, state.liveRefresh]);

  // A reload without the active channel ends it, and a tune of it still on its way.
  useEffect(() => {
    if (listed || !stopGoneChannel(list, activeId, controller)) return;
    tunes.end();
    setActiveId(null);
  }, [list, activeId, listed, controller, tunes]);

  // The playing channel falls under the adult filter (a list of its own, or a title a tune
  // learnt): it stops, a tune of it still on its way included.
  useEffect(() => {
    if (active && hiddenByAdultFilter(active, filter)) {
      tunes.end();
      setActiveId(null);
      setHiddenNotice(true);
      void controller.stop();
    }
  }, [active, filter, controller, tunes]);

  const frame = fresh && state.timeToFirstFrameMs !== null;
  // A tune clears the refresh offer: the previous channel's offer does not show under the next.
  const refreshOffered = Boolean(active) && fresh && state.liveRefresh;
  const failed = Boolean(active) && (refreshOffered || tuneError !== null);
  const retrying = state.failoverAttempt !== null;
  useEffect(() => {
    if (cover === "on" && frame && !failed && !retrying) {
      const t = setTimeout(() => setCover("leaving"), 2500);
      return () => clearTimeout(t);
    }
    if (cover === "leaving") {
      if (!frame || failed || retrying) {
        setCover("on");
        return;
      }
      const t = setTimeout(() => setCover("off"), 1200);
      return () => clearTimeout(t);
    }
    return undefined;
  }, [cover, frame, failed, retrying]);

  const waitPlate = Boolean(active) && !failed && cover !== "off";
  const errorPlate = Boolean(active) && failed;

  useEffect(() => trace(`cover ${cover}${activeId ? ` ${activeId}` : ""}`), [cover, activeId]);
  useEffect(() => {
    if (!waitPlate) return;
    trace(`wait plate mount${activeId ? ` ${activeId}` : ""}`);
    return () => trace("wait plate unmount");
  }, [waitPlate, activeId]);
  useEffect(() => {
    if (!errorPlate) return;
    trace(`error plate mount${activeId ? ` ${activeId}` : ""}`);
    return () => trace("error plate unmount");
  }, [errorPlate, activeId]);

  const refresh = () => {
    setCover("on");
    setTuneError(null);
    setFresh(false);
    void controller.refreshLive();
  };

  const markLogoBroken = () => {
    setLogoBroken(true);
    if (active) trace(`logo broken ${active.id}`);
  };

  return { activeId, active, learnt, tunedOnce, tune, refresh, refreshOffered, tuneError, hiddenNotice, cover, logoBroken, markLogoBroken, waitPlate, errorPlate };
}
