// The player screen: one stream in the engine's video surface under the page's controls,
// with tracks, external subtitles, a source switcher, resume, progress reports, the last-link
// memory and the next episode.

import { useEffect, useMemo, useRef, useState } from "react";
import { Link, useLocation, useNavigate, useSearchParams } from "react-router-dom";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { profileLease } from "../../shared/session";
import { GATE_ERROR_TITLE } from "../streams/playGate";
import { usePlayGate } from "../streams/usePlayGate";
import { WhereToWatch } from "../streams/WhereToWatch";
import { sourcesPath } from "../streams/playbackStart";
import { playerController } from "./controller";
import { useHeldStream } from "./heldStream";
import { PlayerControls, TrackPanel } from "./PlayerControls";
import { playerApi } from "./player";
import { playbackStash, playerHeading, readPlayerParams, routeDescriptor, stashReturnPath, statusLine, titleKeyOf } from "./playerRoute";
import { useEarlyPlayback } from "./useEarlyPlayback";
import { usePlayerSession } from "./usePlayerSession";
import { useFullscreenMode } from "./useFullscreenMode";
import { useVideoSurface } from "./useVideoSurface";
import { SourceSwitcher } from "./SourceSwitcher";
import { ExternalSubtitles } from "./ExternalSubtitles";
import { urlDigest } from "./urlHash";
import { PlateArtwork } from "./PlateArtwork";

export function PlayerScreen() {
  const [search] = useSearchParams();
  const navigate = useNavigate();
  const location = useLocation();
  const params = useMemo(() => readPlayerParams(search), [search]);
  const controller = playerController();
  const titleKey = titleKeyOf(params);
  const { state, carriesOn } = useHeldStream(titleKey, params);
  const live = params.kind === "LIVE";
  const gate = usePlayGate(`${params.url}|${params.series}|${params.season}|${params.episode}`);
  const allowed = gate.kind === "allowed";
  const area = useRef<HTMLDivElement>(null);
  const [panelOpen, setPanelOpen] = useState(true);
  const full = useFullscreenMode({ onEnter: () => setPanelOpen(false), onLeft: () => setPanelOpen(true) });
  const { fullscreen } = full;
  const toggleFullscreen = full.toggle;
  // A return whose stream the controller no longer holds looks the sources up again.
  const returnHeld = carriesOn && Boolean(params.resume);
  // The early lookup's auto-play hides the surface the way the session hides it for a load.
  const beforeAutoPlay = useRef(() => {});
  const early = useEarlyPlayback(params, allowed && !params.url && (params.early || (Boolean(params.resume) && !returnHeld)), () => beforeAutoPlay.current());
  const session = usePlayerSession(params, titleKey, state, early.lookup.status, allowed, area, carriesOn);
  beforeAutoPlay.current = () => session.beginLoad(false);

  // The picture of each load is shown again as it comes: a load hid the surface.
  useVideoSurface(
    area,
    allowed && session.plate === "off",
    session.plate !== "off" && gate.kind !== "error",
    `${fullscreen}|${panelOpen}|${full.controlsHidden}|${session.pictures}`,
  );

  // A url: load it, or carry on when the controller is already playing it.
  useEffect(() => {
    if (gate.kind === "pending") return;
    if (!allowed) {
      void controller.stop();
      void playerApi.surfaceHide().catch(() => undefined);
      return;
    }
    const descriptor = routeDescriptor(params);
    if (!descriptor) return;
    playbackStash.remove();
    const s = controller.getState();
    if (s.url === descriptor.url && !s.ended && !s.error && !s.isLive) {
      session.resumeHandled();
      void controller.play().catch(() => undefined);
      return;
    }
    session.beginLoad(descriptor.isLive);
    void controller.loadPlayable(descriptor);
    // the descriptor follows the url parameters
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gate.kind, params.url, params.headers && JSON.stringify(params.headers), params.kind, params.fmtKey]);

  // A return from the home screen: the stream the controller still holds carries on.
  useEffect(() => {
    if (!allowed || !params.resume) return;
    const s = controller.getState();
    if (s.url && urlDigest(s.url) === params.resume && !s.ended) {
      playbackStash.remove();
      session.resumeHandled();
      void controller.play().catch(() => undefined);
    }
    // once per return
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [allowed, params.resume]);

  useEffect(() => {
    if (!live) controller.setTitleContext(params.imdb, params.tmdb, params.series ? "series" : "movie");
  }, [controller, live, params.imdb, params.tmdb, params.series]);

  // Leaving: stash and pause when going home with a stream still on, else stop. The stream
  // is the profile's that opened the screen: after a switch or a sign-out it is never left
  // for the next profile's now-playing bar.
  const leaving = useRef({ search, pathname: location.pathname });
  leaving.current.search = search;
  useEffect(() => {
    const profile = profileLease();
    return () => {
      const next = globalThis.location?.hash?.replace(/^#/, "") || "/";
      const s = controller.getState();
      session.leave();
      full.leaveNow();
      const hadUrl = Boolean(leaving.current.search.get("url") || leaving.current.search.get("resume"));
      if (profile.live && hadUrl && !s.isLive && next.split("?")[0] === "/" && s.url && !s.ended) {
        playbackStash.write({
          returnPath: stashReturnPath(leaving.current.search, s.url),
          title: leaving.current.search.get("title") ?? "Playback",
          itemId: leaving.current.search.get("itemId"),
        });
        void controller.pause().catch(() => undefined);
      } else {
        playbackStash.remove();
        void controller.stop();
      }
    };
    // once per screen
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (gate.kind === "where-to-watch") {
    return (
      <div className="player-screen player-screen--state">
        <WhereToWatch asPage wording={gate.wording} title={params.title} year={params.year} live={live} onClose={() => navigate(-1)} />
      </div>
    );
  }
  if (gate.kind === "error") {
    return (
      <div className="player-screen player-screen--state">
        <h2>{GATE_ERROR_TITLE}</h2>
        <ErrorLine>{gate.text}</ErrorLine>
        <button type="button" className="btn" onClick={() => navigate(-1)}>
          Back
        </button>
      </div>
    );
  }

  const status = statusLine({
    buffering: state.buffering,
    attempt: state.failoverAttempt,
    debrid: early.lookup.debrid,
    finding: early.lookup.status === "finding" && !state.url,
  });
  const lookupFailed = early.lookup.status === "empty" || early.lookup.status === "error";
  return (
    <div className={`player-screen${fullscreen ? " player-screen--full" : ""}${full.controlsHidden ? " player-screen--idle" : ""}`} data-screen="player">
      <div className="player-main">
        <div className="player-top">
          <button
            type="button"
            className="btn btn--back"
            onClick={async () => {
              if (fullscreen) await toggleFullscreen();
              navigate(-1);
            }}
          >
            ← Back
          </button>
          <h1 className="player-title">{playerHeading(params)}</h1>
          {params.itemId && (
            <Link className="btn" to={sourcesPath(params.itemId, params.season, params.episode)}>
              Sources
            </Link>
          )}
        </div>
        <div className="player-stage">
          <div ref={area} className="player-video" data-testid="video-area">
            {session.plate !== "off" && (session.artwork || session.logo) && (
              <div className={`player-plate player-plate--${session.plate}`} onTransitionEnd={session.plateFaded}>
                {session.artwork && <PlateArtwork url={session.artwork} />}
                {session.logo && <img className="player-plate__logo" src={session.logo} alt="" />}
              </div>
            )}
            {status && <div className="player-status">{status}</div>}
          </div>
        </div>
        {lookupFailed && !state.url && (
          <div className="error-box">
            <ErrorLine>{early.lookup.message || "Could not look up sources."}</ErrorLine>
            <Link to="/media-sources">Media Sources</Link>
          </div>
        )}
        {state.error && (
          <div className="error-box">
            <ErrorLine>{state.errorCode ? `${state.error} (${state.errorCode})` : state.error}</ErrorLine>
            {state.liveRefresh && (
              <button type="button" className="btn" onClick={() => void controller.refreshLive()}>
                Refresh
              </button>
            )}
            {state.suggestOtherSource && params.itemId && !state.liveRefresh && (
              <Link className="btn" to={sourcesPath(params.itemId, params.season, params.episode)}>
                Try another source
              </Link>
            )}
          </div>
        )}
        <PlayerControls
          params={params}
          state={state}
          live={live || state.isLive}
          fullscreen={fullscreen}
          onFullscreen={toggleFullscreen}
          panelOpen={panelOpen}
          onPanel={() => setPanelOpen((o) => !o)}
          session={session}
        />
      </div>
      <aside className="player-side" aria-label="Tracks and sources">
        {panelOpen && <TrackPanel state={state} />}
        {!live && (params.imdb || params.tmdb) && <ExternalSubtitles params={params} />}
        {session.plate === "off" && !live && <SourceSwitcher params={params} earlyItems={params.early ? early.lookup.sources : null} />}
      </aside>
    </div>
  );
}
