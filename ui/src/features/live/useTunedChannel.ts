// The live TV screen's tuned channel: tuning (the adult filter's refusal, the now and next
// titles, the surface hidden before the load, the controller's load of the channel), the wait
// cover that fades once the picture has run for a moment, the wait and error plates, the
// diagnostic lines about them, and Refresh.

import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from "react";
import { errorText } from "../../shared/bridge";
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
  setList: Dispatch<SetStateAction<ChannelList | null>>;
  filter: AdultFilter;
  area: RefObject<HTMLDivElement | null>;
}

export interface TunedChannel {
  activeId: string | null;
  active: LiveChannel | null;
  /** Set once a channel has been tuned, by the user, the URL or the automatic tune. */
  tunedOnce: RefObject<boolean>;
  tune: (channel: LiveChannel) => Promise<void>;
  refresh: () => void;
  tuneError: string | null;
  hiddenNotice: boolean;
  cover: Cover;
  logoBroken: boolean;
  markLogoBroken: () => void;
  waitPlate: boolean;
  errorPlate: boolean;
}

export function useTunedChannel({ controller, state, list, setList, filter, area }: Inputs): TunedChannel {
  const [activeId, setActiveId] = useState<string | null>(null);
  const tunedOnce = useRef(false);
  const tuneSeq = useRef(0);
  const [tuneError, setTuneError] = useState<string | null>(null);
  const [hiddenNotice, setHiddenNotice] = useState(false);
  const [cover, setCover] = useState<Cover>("on");
  const [logoBroken, setLogoBroken] = useState(false);
  // The controller's state counts for the active channel only after its load has reset it.
  const [fresh, setFresh] = useState(false);
  const filterRef = useRef(filter);
  filterRef.current = filter;

  const active = useMemo(() => list?.channels.find((c) => c.id === activeId) ?? null, [list, activeId]);

  const tune = useCallback(
    async (channel: LiveChannel) => {
      tunedOnce.current = true;
      const mine = ++tuneSeq.current;
      if (hiddenByAdultFilter(channel, filterRef.current)) {
        setHiddenNotice(true);
        setActiveId(null);
        return;
      }
      setHiddenNotice(false);
      setActiveId(channel.id);
      setTuneError(null);
      setLogoBroken(false);
      setFresh(false);
      setCover("on");
      storeLastChannel(channel.id);
      const epg = isMockMode() ? Promise.resolve(sampleLiveEpg()) : liveEpg(channel.id);
      void epg
        .then((answer) => {
          if (!answer.now && !answer.next) return;
          setList((l) =>
            l && {
              ...l,
              channels: l.channels.map((c) => {
                if (c.id !== channel.id) return c;
                const next: LiveChannel = { ...c };
                if (answer.now?.title) next.nowPlaying = answer.now.title;
                if (answer.next?.title) next.nextPlaying = answer.next.title;
                return next;
              }),
            },
          );
        })
        .catch(() => undefined);
      // The first tune can come before the video area is drawn; the surface needs its bounds
      // before the engine loads, so wait a few frames for it.
      for (let i = 0; i < 30 && !area.current; i++) await new Promise((r) => requestAnimationFrame(() => r(null)));
      const el = area.current;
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
      }
      await quiet(playerApi.surfaceHide());
      // A newer tune owns the player now.
      if (mine !== tuneSeq.current) return;
      try {
        await controller.loadPlayable(
          playableDescriptor({
            url: channel.url,
            candidates: channel.candidates ?? [channel.url],
            formatMemoryKey: channel.id,
            kind: "LIVE",
            isLive: true,
            title: channel.name,
          }),
        );
      } catch (e) {
        const text = errorText(e);
        setTuneError(text.startsWith("Error") ? text : `Error: ${text}`);
      }
    },
    [controller, setList, area],
  );

  // The load's reset marks the controller's state as the active channel's.
  useEffect(() => {
    if (activeId && !fresh && state.timeToFirstFrameMs === null && !state.liveRefresh) setFresh(true);
  }, [activeId, fresh, state.timeToFirstFrameMs, state.liveRefresh]);

  // The playing channel falls under the adult filter: it stops.
  useEffect(() => {
    if (active && hiddenByAdultFilter(active, filter)) {
      setActiveId(null);
      setHiddenNotice(true);
      void controller.stop();
    }
  }, [active, filter, controller]);

  const frame = fresh && state.timeToFirstFrameMs !== null;
  const failed = Boolean(active) && ((fresh && state.liveRefresh) || tuneError !== null);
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

  return { activeId, active, tunedOnce, tune, refresh, tuneError, hiddenNotice, cover, logoBroken, markLogoBroken, waitPlate, errorPlate };
}
