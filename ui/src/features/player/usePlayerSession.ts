// The per-title work of the player screen around the controller: the wait plate, the resume
// seek, progress posts, the last-link memory, the next episode with its prefetch and the
// move on at the end.

import { useEffect, useRef, useState, type RefObject } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { useSubject } from "../../shared/useSubject";
import { detailFetch } from "../browse/catalog";
import { sourcesResolve } from "../streams/streams";
import type { LookupStatus } from "../streams/earlyLookup";
import { playerController, type ControllerState } from "./controller";
import { findNextEpisode, type EpisodeRef } from "./nextEpisode";
import { nextEpisodePath, resumeStep, resumeTarget, type PlayerParams } from "./playerRoute";
import { ProgressReporter, playsSteadily, rememberLastLink } from "./playbackReports";
import { hideSurfaceForLoad, sendBounds } from "./useVideoSurface";

export type PlateState = "on" | "leaving" | "off";

const PENDING_HOLD_MS = 2500;
/** The longest the wait plate takes to fade once the first frame came. */
const PLATE_FADE_MS = 1200;

export function usePlayerSession(
  params: PlayerParams,
  /** What plays (titleKeyOf): the per-title work starts over when it changes. */
  titleKey: string,
  state: ControllerState,
  lookupStatus: LookupStatus,
  allowed: boolean,
  area: RefObject<HTMLElement | null>,
  /** The screen carries on the stream it found for this title (a return, or its url still playing): no resume seek. */
  carriesOn = false,
) {
  const controller = playerController();
  const navigate = useNavigate();
  const [search] = useSearchParams();
  const live = params.kind === "LIVE" || state.isLive;
  // How far the plate's fade has come for this title; it shows only while it is wanted. A
  // screen that carries on a stream whose picture already showed (a return) has nothing to
  // wait for: its plate starts off, so the picture is never hidden behind it.
  const pictureShown = () => carriesOn && state.timeToFirstFrameMs !== null;
  const [fade, setFade] = useState<PlateState>(() => (pictureShown() ? "off" : "on"));
  const [pictures, setPictures] = useState(0);
  const [detailLogo, setDetailLogo] = useState<string | null>(null);
  const [next, setNext] = useState<EpisodeRef | null>(null);
  const [pending, setPending] = useState<{ target: number; at: number } | null>(null);
  const reporter = useRef<ProgressReporter | null>(null);
  const resumeDone = useRef(false);
  const storedUrl = useRef<string | null>(null);
  const prefetched = useRef(false);
  const movedOn = useRef(false);
  const plateShows = useRef(false);
  const lastCommit = useRef<{ target: number; at: number } | null>(null);

  // Moving on ends the episode that played first, so the next one starts clean: no clock, end
  // or first frame of the one before shows (or counts as its own end) while it is looked up.
  // Once per episode: a second Next (or the end) before the route has moved on, which renders
  // as a transition, would push the next episode twice.
  const moveOn = (to: EpisodeRef) => {
    if (movedOn.current) return;
    movedOn.current = true;
    void controller.stop();
    navigate(nextEpisodePath(search, to.season, to.episode));
  };

  const title = { tmdb: params.tmdb, imdb: params.imdb, series: params.series, season: params.season, episode: params.episode, live };
  if (!reporter.current) reporter.current = new ProgressReporter(title);

  // A new title, season or episode starts over. The one before was left as a screen is left:
  // its own leaving percent is posted, so an episode moved on from keeps how far it was watched.
  const reportedTitle = useRef(titleKey);
  useEffect(() => {
    setFade(pictureShown() ? "off" : "on");
    setNext(null);
    if (reportedTitle.current !== titleKey) reporter.current?.leftInPlace();
    reportedTitle.current = titleKey;
    reporter.current = new ProgressReporter(title);
    resumeDone.current = carriesOn;
    storedUrl.current = null;
    prefetched.current = false;
    movedOn.current = false;
    // per title
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [titleKey, live]);

  // The logo of the wait plate, when the route has none.
  const logoFor = useSubject(`${params.itemId}|${params.logo}|${live}`);
  useEffect(() => {
    setDetailLogo(null);
    if (params.logo || live || !params.itemId?.startsWith("tmdb:")) return;
    logoFor.lease().guard(detailFetch(params.itemId)).then((d) => setDetailLogo(d.logo ?? null), () => undefined);
  }, [logoFor, params.itemId, params.logo, live]);

  const episodeFor = useSubject(`${params.itemId}|${params.tmdb}|${params.series}|${params.season}|${params.episode}|${live}`);
  useEffect(() => {
    if (!params.series || live) return;
    episodeFor.lease().guard(findNextEpisode(params.itemId, params.tmdb, params.season, params.episode)).then(setNext, () => undefined);
  }, [episodeFor, params.itemId, params.tmdb, params.series, params.season, params.episode, live]);

  const artwork = params.backdrop ?? params.poster;
  const logo = params.logo ?? detailLogo;
  const firstFrame = state.timeToFirstFrameMs !== null;
  const plateWanted = !live && !state.error && lookupStatus !== "empty" && lookupStatus !== "error" && Boolean(artwork || logo);

  // The wait plate fades out with the first frame (at once when it does not show), and never
  // shows without artwork: a logo that arrives while the first frame is awaited brings it.
  const plate: PlateState = plateWanted ? fade : "off";
  plateShows.current = plate !== "off";
  useEffect(() => {
    if (!firstFrame || fade !== "on") return;
    setFade(plateWanted ? "leaving" : "off");
  }, [plateWanted, firstFrame, fade]);
  // The fade ends with its transition or 1200 ms after it began, whichever comes first: a
  // transition that never runs (the plate drawn and faded before its style applied) still ends.
  // The timer is the fade's own, so no other change clears it.
  useEffect(() => {
    if (fade !== "leaving") return;
    const t = setTimeout(() => setFade((p) => (p === "leaving" ? "off" : p)), PLATE_FADE_MS);
    return () => clearTimeout(t);
  }, [fade]);

  // Each first frame counts: the screen shows the picture again once it can be seen.
  useEffect(() => {
    if (firstFrame) setPictures((n) => n + 1);
  }, [firstFrame]);

  // A load hides the surface; the later hides only while the plate covers the area, and
  // never once this screen is gone.
  const drawn = useSubject();
  const hideForLoad = () => {
    const lease = drawn.lease();
    hideSurfaceForLoad(area.current, () => lease.live && plateShows.current);
  };

  const seekPending = pending !== null;
  useEffect(() => {
    if (!pending) return;
    if (Math.abs(state.position - pending.target) <= 1.5) return setPending(null);
    const t = setTimeout(() => setPending(null), Math.max(0, PENDING_HOLD_MS - (Date.now() - pending.at)));
    return () => clearTimeout(t);
  }, [pending, state.position]);

  // Each state change: start post, resume seek, last link, prefetch, move on at the end.
  useEffect(() => {
    if (!allowed || !state.url) return;
    reporter.current?.observe(state);
    if (!live && !resumeDone.current && state.duration > 1 && !state.buffering) {
      const step = resumeStep(resumeTarget(params.start, params.resumePct, state.duration), state.position, state.duration);
      if (step.kind === "seek") void controller.seek(step.to).catch(() => undefined);
      if (step.kind !== "wait") resumeDone.current = true;
    }
    if (playsSteadily(state, seekPending)) {
      const slot = controller.playingSlot();
      if (slot && storedUrl.current !== slot.url) {
        storedUrl.current = slot.url;
        rememberLastLink(title, slot, params.provider, params.title).catch(() => {
          storedUrl.current = null;
        });
      }
      if (next && !prefetched.current && params.tmdb) {
        prefetched.current = true;
        void sourcesResolve({
          type: "tv",
          tmdb: params.tmdb,
          imdb: params.imdb,
          title: params.title,
          year: params.year,
          season: next.season,
          episode: next.episode,
          requestId: `prefetch-${params.season}:${params.episode}>${next.season}:${next.episode}`,
        }).catch(() => undefined);
      }
    }
    if (state.ended && state.duration > 1 && firstFrame && next && params.series && !live) moveOn(next);
    // every state change counts
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state, allowed, next]);

  const showNext =
    params.series && !live && next !== null && state.duration > 60 && firstFrame &&
    (state.duration - state.position <= 120 || Math.round((state.position / state.duration) * 100) >= 90);

  return {
    plate,
    pictures,
    artwork,
    logo,
    next,
    showNext,
    pendingTarget: pending?.target ?? null,
    plateFaded: () => setFade((p) => (p === "leaving" ? "off" : p)),
    beginLoad: (isLive: boolean) => {
      resumeDone.current = false;
      if (isLive) sendBounds(area.current, true);
      else hideForLoad();
    },
    resumeHandled: () => {
      resumeDone.current = true;
    },
    toggled: (wasPaused: boolean) => reporter.current?.toggled(wasPaused, controller.getState()),
    stopped: () => reporter.current?.stopped(controller.getState()),
    /**
     * Drags only move the pending target. While the duration is unknown the bar spans 0..1 s
     * and names no place in the stream: it neither moves the target nor, below, seeks.
     */
    scrub: (target: number) => {
      if (controller.getState().duration > 0) setPending({ target, at: Date.now() });
    },
    /**
     * A relative seek (the arrow keys, −10 / +10): from the position, kept within the duration
     * only once it is known; it posts no progress.
     */
    seekBy: (delta: number) => controller.seekRelative(delta).catch(() => undefined),
    /** A release or key on the bar commits; the same target again within 100 ms is ignored. */
    commit: async (raw: number) => {
      const duration = controller.getState().duration;
      if (duration <= 0) return;
      const target = Math.min(Math.max(0, raw), Math.max(duration, 1));
      const now = Date.now();
      const last = lastCommit.current;
      if (last && Math.abs(last.target - target) <= 0.2 && now - last.at < 100) return;
      lastCommit.current = { target, at: now };
      setPending({ target, at: now });
      await controller.seek(target).catch(() => undefined);
      reporter.current?.seeked(target, duration);
    },
    goNext: () => next && moveOn(next),
    leave: () => {
      reporter.current?.left(controller.getState());
      hideSurfaceForLoad(null);
    },
  };
}

export type PlayerSession = ReturnType<typeof usePlayerSession>;
