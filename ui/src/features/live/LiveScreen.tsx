// The live TV screen: the Primary Live TV playlist's channels with the categories sidebar, the
// playing channel's bar, the video surface with its wait and error plates, the small player
// bar and the programme guide; favourites and hidden lists through the live organisation store.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Link, useLocation, useNavigate, useSearchParams } from "react-router-dom";
import { errorText, setFullscreen } from "../../shared/bridge";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { isMockMode, sampleLiveEpg } from "../../shared/dataMode";
import { DEVICE_DEFAULTS, prefsKeys, readDeviceRecord, readProfileRecord, writeDeviceRecord, type LiveSortRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { prefsGet, prefsSet } from "../../shared/shell";
import { localKeys } from "../../shared/storageKeys";
import { playerController, type ControllerState } from "../player/controller";
import { playerApi } from "../player/player";
import { sendBounds, useVideoSurface } from "../player/useVideoSurface";
import { playableDescriptor } from "../streams/sourceRules";
import { usePlayGate } from "../streams/usePlayGate";
import { WhereToWatch } from "../streams/WhereToWatch";
import { adultFilterOf, hiddenByAdultFilter, loadChannelList, sourceLine, type AdultFilter, type ChannelList, type LiveChannel } from "./channelList";
import { liveEpg, liveLogoTrace } from "./live";
import { onLiveChannelsReady, onLiveEpgReady, onLivePrimaryChanged } from "./liveEvents";
import { LiveGuide } from "./LiveGuide";
import { change as changeOrg, isEmptyView, pull as pullOrg, readView as readOrgView, subscribeNote } from "./liveOrgStore";
import { LivePlayerBar } from "./LivePlayerBar";
import { LiveSidebar, LiveSplitter } from "./LiveSidebar";
import {
  addToMyChannels,
  autoTuneChannel,
  buildSidebar,
  categoryOfChannel,
  emptyOrgView,
  guideChannels,
  hideChannel,
  HIDDEN_VIEW,
  recordRecent,
  showCategory,
  showChannel,
  sidebarWidth,
  storedSidebarWidth,
  toggleFavoriteCategory,
  toggleFavoriteChannel,
  toggleHiddenCategory,
  UNGROUPED_VIEW,
  type OrgView,
  type SortOrder,
} from "./liveRules";

export const NO_CHANNELS = "No live channels available. Set a Primary Live TV playlist on your Brivanta account.";
export const HIDDEN_FOR_PROFILE = "This channel is hidden for this profile";
export const NOT_PLAYABLE = "This channel could not be played.";

type Cover = "on" | "leaving" | "off";

const quiet = (p: Promise<unknown>) => p.catch((e) => console.warn("[Brivanta]", "live command failed", errorText(e)));
const trace = (line: string) => void liveLogoTrace(line).catch(() => undefined);

function useController(): ControllerState {
  const controller = playerController();
  const [state, setState] = useState(controller.getState());
  useEffect(() => controller.subscribe(setState), [controller]);
  return state;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

async function readLiveSort(): Promise<LiveSortRecord> {
  try {
    return await readDeviceRecord("liveSort");
  } catch {
    return { ...DEVICE_DEFAULTS.liveSort };
  }
}

function orderOf(value: unknown): SortOrder {
  return value === "az" ? "az" : "source";
}

async function readRecent(): Promise<string[]> {
  try {
    const stored = await prefsGet<{ categories?: unknown }>(prefsKeys.device("liveRecent"));
    const list = Array.isArray(stored?.categories) ? stored.categories : [];
    return list.filter((n): n is string => typeof n === "string").slice(0, 3);
  } catch {
    return [];
  }
}

function leaveFullscreen(): void {
  void quiet(setFullscreen(false));
  document.documentElement.classList.remove("immersive");
}

/** A new entry from the main navigation starts the screen over. */
export function LiveScreen() {
  const location = useLocation();
  const entry = (location.state as { liveEntry?: number } | null)?.liveEntry ?? 0;
  return <LiveScreenBody key={String(entry)} />;
}

function LiveScreenBody() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const controller = playerController();
  const state = useController();
  const [attempt, setAttempt] = useState(0);
  const gate = usePlayGate("live", attempt);
  const allowed = gate.kind === "allowed";

  const [list, setList] = useState<ChannelList | null>(null);
  const [loading, setLoading] = useState(false);
  const [view, setView] = useState<OrgView>(emptyOrgView());
  const orgChanges = useRef(0);
  const [note, setNote] = useState("");
  const [categoryOrder, setCategoryOrder] = useState<SortOrder>("source");
  const [channelOrder, setChannelOrder] = useState<SortOrder>("source");
  const azPressed = useRef(false);
  const [recent, setRecent] = useState<string[]>([]);
  const [filter, setFilter] = useState<AdultFilter>(() => adultFilterOf(currentSession()?.isKidProfile === true, true));

  const [activeId, setActiveId] = useState<string | null>(null);
  const tunedOnce = useRef(false);
  const tuneSeq = useRef(0);
  const [tuneError, setTuneError] = useState<string | null>(null);
  const [hiddenNotice, setHiddenNotice] = useState(false);
  const [cover, setCover] = useState<Cover>("on");
  const [logoBroken, setLogoBroken] = useState(false);
  // The controller's state counts for the active channel only after its load has reset it.
  const [fresh, setFresh] = useState(false);

  const [tab, setTab] = useState<"mine" | "guide">(params.get("tab") === "mine" ? "mine" : "guide");
  const [category, setCategory] = useState<string | null>(null);
  const categoryChosen = useRef(false);
  const [search, setSearch] = useState("");
  const [addMode, setAddMode] = useState(false);
  const [guideToken, setGuideToken] = useState(0);
  const [focusToken, setFocusToken] = useState(0);

  const [storedWidth, setStoredWidth] = useState(() => storedSidebarWidth(storage()?.getItem(localKeys.liveSidebarWidth) ?? null));
  const [collapsed, setCollapsed] = useState(() => storage()?.getItem(localKeys.liveSidebarCollapsed) === "1");
  const [layoutWidth, setLayoutWidth] = useState<number | null>(null);
  const [fullscreen, setFs] = useState(false);

  const screen = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const sideRef = useRef<HTMLDivElement>(null);

  const shown = useMemo(() => (list?.channels ?? []).filter((c) => !hiddenByAdultFilter(c, filter)), [list, filter]);
  const active = useMemo(() => list?.channels.find((c) => c.id === activeId) ?? null, [list, activeId]);

  const listRef = useRef(list);
  listRef.current = list;
  const filterRef = useRef(filter);
  filterRef.current = filter;

  // ---- tune ------------------------------------------------------------------------------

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
      void readLiveSort().then((sort) => quiet(writeDeviceRecord("liveSort", { ...sort, lastChannelId: channel.id })));
      const epg = isMockMode() ? Promise.resolve(sampleLiveEpg(channel.id)) : liveEpg(channel.id);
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
    [controller],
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

  // ---- channel list, events and the organisation ---------------------------------------

  const load = useCallback(
    async (reason?: string) => {
      setLoading(true);
      const next = await loadChannelList();
      setList(next);
      setLoading(false);
      if (reason || next.channels.length === 0 || next.noPrimary) return;
      if (params.get("channel") || tunedOnce.current) return;
      const [sort, orgView] = await Promise.all([readLiveSort(), readOrgView().catch(() => emptyOrgView())]);
      if (tunedOnce.current) return;
      const candidates = next.channels.filter((c) => !hiddenByAdultFilter(c, filterRef.current));
      const target = autoTuneChannel(candidates, orgView, sort.lastChannelId);
      if (target) void tune(target);
    },
    // the URL's channel is read at load time
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tune],
  );

  // Leaving the screen stops playback and gives the page back.
  useEffect(
    () => () => {
      void controller.stop();
      void quiet(playerApi.surfaceHide());
      leaveFullscreen();
    },
    [controller],
  );

  useEffect(() => {
    if (gate.kind === "pending") return;
    if (!allowed) {
      void controller.stop();
      void quiet(playerApi.surfaceHide());
      leaveFullscreen();
      setFs(false);
      setList(null);
      return;
    }
    let alive = true;
    void controller.init().catch(() => undefined);
    const held = controller.getState();
    if (held.url && (!held.isLive || held.kind === "ADDON" || held.kind === "PLAYLIST")) {
      void controller.stop();
      void quiet(playerApi.surfaceHide());
    }
    void load();
    const offs = [
      onLivePrimaryChanged((p) => {
        if (p?.reason !== "import") void load("primary");
      }),
      onLiveChannelsReady(() => {
        if ((listRef.current?.channels.length ?? 0) === 0) void load("ready");
      }),
      onLiveEpgReady(() => setGuideToken((t) => t + 1)),
      subscribeNote((n) => alive && setNote(n)),
    ];
    const profileId = profileIdOf(currentSession());
    const kids = currentSession()?.isKidProfile === true;
    void readProfileRecord(profileId, "content")
      .then((content) => alive && setFilter(adultFilterOf(kids, content.hideAdult)))
      .catch(() => undefined);
    const before = orgChanges.current;
    void (async () => {
      const [orgView, sort, rec] = await Promise.all([readOrgView().catch(() => null), readLiveSort(), readRecent()]);
      if (!alive) return;
      if (orgView && orgChanges.current === before) setView(orgView);
      if (!azPressed.current) {
        setCategoryOrder(orderOf(sort.categories));
        setChannelOrder(orderOf(sort.channels));
      }
      setRecent(rec);
      const pulled = await pullOrg().catch(() => null);
      if (!alive || !pulled || orgChanges.current !== before) return;
      setView((current) => (isEmptyView(pulled) && !isEmptyView(current) ? current : pulled));
    })();
    return () => {
      alive = false;
      for (const off of offs) off();
    };
  }, [gate.kind, allowed, controller, load]);

  // The URL's channel tunes once the list has loaded; its category opens the guide.
  const urlChannel = params.get("channel");
  useEffect(() => {
    if (!urlChannel || !list) return;
    if (activeId === urlChannel) return;
    const channel = list.channels.find((c) => c.id === urlChannel);
    if (channel) void tune(channel);
    // once per channel parameter and list
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [urlChannel, list === null]);

  const remember = useCallback((name: string) => {
    if (name === HIDDEN_VIEW || name === UNGROUPED_VIEW) return;
    setRecent((r) => {
      const next = recordRecent(r, name);
      void quiet(prefsSet(prefsKeys.device("liveRecent"), { v: 1, categories: next }));
      return next;
    });
  }, []);

  const urlCategory = params.get("category");
  useEffect(() => {
    if (!urlCategory) return;
    categoryChosen.current = true;
    setTab("guide");
    setCategory(urlCategory);
    remember(urlCategory);
  }, [urlCategory, remember]);

  // Without a choice, the playing channel's category shows.
  useEffect(() => {
    if (categoryChosen.current || !active) return;
    setCategory(active.group ?? UNGROUPED_VIEW);
  }, [active]);

  const changeView = (next: OrgView | null) => {
    if (!next) return;
    const mine = ++orgChanges.current;
    setView(next);
    void changeOrg(next)
      .then((answer) => {
        if (orgChanges.current === mine) setView(answer);
      })
      .catch(() => undefined);
  };

  const choose = (name: string) => {
    categoryChosen.current = true;
    setTab("guide");
    setCategory(name);
    setAddMode(false);
    remember(name);
  };

  // ---- wait cover, plates and the surface ----------------------------------------------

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
  const noPrimary = Boolean(list && (list.noPrimary || (list.channels.length === 0 && list.source !== "mock")));
  const hold = !active || waitPlate || errorPlate || (loading && !list) || noPrimary || !list;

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

  const drawnWidth = sidebarWidth(storedWidth, collapsed, layoutWidth);
  useVideoSurface(area, allowed && !hold, allowed && (waitPlate || errorPlate), `${fullscreen}|${drawnWidth}|${collapsed}`);
  useEffect(() => {
    if (hold) void quiet(playerApi.surfaceHide());
  }, [hold, state]);
  useEffect(() => {
    if (!hold) sendBounds(area.current, true);
  }, [hold, fullscreen, drawnWidth]);

  useEffect(() => {
    const el = screen.current;
    if (!el) return;
    const measure = () => setLayoutWidth(el.clientWidth || null);
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [list !== null]);

  const refresh = () => {
    setCover("on");
    setTuneError(null);
    setFresh(false);
    void controller.refreshLive();
  };

  const toggleFullscreen = async () => {
    try {
      if (!fullscreen) {
        document.documentElement.classList.add("immersive");
        await setFullscreen(true);
        setFs(true);
        await playerApi.syncDisplay(true);
      } else {
        await playerApi.syncDisplay(false);
        await setFullscreen(false);
        setFs(false);
        document.documentElement.classList.remove("immersive");
      }
    } catch (e) {
      console.warn("[Brivanta]", "full screen failed", errorText(e));
    }
  };

  const setCollapsedStored = (value: boolean) => {
    setCollapsed(value);
    storage()?.setItem(localKeys.liveSidebarCollapsed, value ? "1" : "0");
  };

  const showInCategory = () => {
    if (!active) return;
    setSearch("");
    setTab("guide");
    setAddMode(false);
    setCollapsedStored(false);
    categoryChosen.current = true;
    const target = categoryOfChannel(active, view);
    setCategory(target);
    if (target !== HIDDEN_VIEW && target !== UNGROUPED_VIEW) remember(target);
    setFocusToken((t) => t + 1);
    requestAnimationFrame(() => {
      const row = sideRef.current?.querySelector(`[data-category="${CSS.escape(target)}"]`);
      (row as HTMLElement | null)?.scrollIntoView?.({ block: "nearest" });
    });
  };

  // ---- drawing ---------------------------------------------------------------------------

  if (gate.kind === "pending") return <div className="live-screen live-screen--state">Checking playback access…</div>;
  if (gate.kind === "where-to-watch") {
    return (
      <div className="live-screen live-screen--state">
        <WhereToWatch asPage live wording={gate.wording} title={null} onClose={() => navigate("/")} />
      </div>
    );
  }
  if (gate.kind === "error") {
    return (
      <div className="live-screen live-screen--state">
        <ErrorLine>{gate.text}</ErrorLine>
        <button type="button" className="btn" onClick={() => setAttempt((a) => a + 1)}>
          Try again
        </button>
      </div>
    );
  }
  if (!list) {
    return (
      <div className="live-screen" data-screen="live">
        <aside className="live-side" style={{ width: drawnWidth || 340 }} aria-label="Channels">
          <h2>Channels</h2>
          <ul className="live-side__placeholder">
            {Array.from({ length: 8 }, (_, i) => (
              <li key={i} className="live-cat live-cat--placeholder" />
            ))}
          </ul>
        </aside>
        <main className="live-main">
          <p className="muted">Loading channels…</p>
        </main>
      </div>
    );
  }
  if (noPrimary) {
    return (
      <div className="live-screen live-screen--state" data-screen="live">
        <h1>Live TV</h1>
        <span className="badge">{list.source || "—"}</span>
        <p className="muted">{list.message || NO_CHANNELS}</p>
        <Link className="btn" to="/settings">
          Open Settings
        </Link>
      </div>
    );
  }

  const sidebar = buildSidebar(shown, view, recent, categoryOrder, search);
  const guideList = guideChannels(shown, view, { tab, addMode, category, search, order: channelOrder });
  const favorite = active ? view.favoriteChannelIds.includes(active.id) : false;
  return (
    <div ref={screen} className={`live-screen${fullscreen ? " live-screen--full" : ""}`} data-screen="live">
      {!collapsed && (
        <div ref={sideRef} className="live-side-wrap">
          <LiveSidebar
            sidebar={sidebar}
            view={view}
            selected={category}
            tab={tab}
            search={search}
            onSearch={setSearch}
            onMine={() => {
              setTab("mine");
              setAddMode(false);
            }}
            onChoose={choose}
            onFavorite={(name) => changeView(toggleFavoriteCategory(view, name))}
            onHide={(name) => {
              const next = toggleHiddenCategory(view, name);
              changeView(next);
              if (next && next.hiddenCategories.includes(name)) choose(HIDDEN_VIEW);
            }}
            onShow={(name) => changeView(showCategory(view, name))}
            note={note}
            sourceLine={sourceLine(list.source)}
            width={drawnWidth}
            onCollapse={() => setCollapsedStored(true)}
          />
          <LiveSplitter
            width={storedWidth}
            onWidth={setStoredWidth}
            onStore={(w) => storage()?.setItem(localKeys.liveSidebarWidth, String(w))}
          />
        </div>
      )}
      <main className="live-main">
        {collapsed && (
          <button type="button" className="btn live-reopen" onClick={() => setCollapsedStored(false)}>
            Channels
          </button>
        )}
        {list.message && <p className="muted live-message">{list.message}</p>}
        {hiddenNotice && <p className="live-notice">{HIDDEN_FOR_PROFILE}</p>}
        {active && (
          <div className="live-now">
            <button type="button" className="live-now__main" title="Show this channel in its category" onClick={showInCategory}>
              {active.logo && !logoBroken ? <img className="live-logo" src={active.logo} alt="" /> : <span className="live-logo live-logo--empty" />}
              <span className="live-now__name">{active.name}</span>
              <span className="muted">{active.group ?? "Ungrouped"}</span>
              {active.nowPlaying && <span className="live-now__title">{active.nowPlaying}</span>}
            </button>
            <button
              type="button"
              className="btn btn--icon"
              aria-pressed={favorite}
              aria-label={favorite ? `Unfavorite ${active.name}` : `Favorite ${active.name}`}
              onClick={() => changeView(toggleFavoriteChannel(view, active.id))}
            >
              {favorite ? "★" : "☆"}
            </button>
          </div>
        )}
        <div ref={area} className="live-video" data-testid="video-area">
          {waitPlate && active && (
            <div className={`live-plate live-plate--${cover}`}>
              {active.logo && !logoBroken ? (
                <img
                  className="live-plate__logo"
                  src={active.logo}
                  alt={active.name}
                  onError={() => {
                    setLogoBroken(true);
                    trace(`logo broken ${active.id}`);
                  }}
                />
              ) : (
                <span className="live-plate__name">{active.name}</span>
              )}
            </div>
          )}
          {errorPlate && (
            <div className="live-plate live-plate--error" role="alert">
              <p>{state.error || tuneError || NOT_PLAYABLE}</p>
              {state.liveRefresh && (
                <button type="button" className="btn btn--primary" onClick={refresh}>
                  Refresh
                </button>
              )}
            </div>
          )}
        </div>
        <LivePlayerBar
          state={state}
          fullscreen={fullscreen}
          onFullscreen={() => void toggleFullscreen()}
          onLeaveFullscreen={() => fullscreen && void toggleFullscreen()}
          onRefresh={refresh}
        />
        <LiveGuide
          tab={tab}
          onTab={(t) => {
            setTab(t);
            setAddMode(false);
          }}
          channels={guideList}
          view={view}
          playingId={activeId}
          search={search}
          onClearSearch={() => setSearch("")}
          order={channelOrder}
          onToggleOrder={() => {
            azPressed.current = true;
            setChannelOrder((o) => (o === "az" ? "source" : "az"));
          }}
          category={category}
          addMode={addMode}
          onAddMode={(on) => {
            setAddMode(on);
            if (on) setTab("guide");
          }}
          onAddSelected={(ids) => {
            changeView(addToMyChannels(view, ids));
            setAddMode(false);
            setTab("mine");
          }}
          token={guideToken}
          kids={filter.kids}
          focusToken={focusToken}
          actions={{
            tune: (c) => void tune(c),
            toggleFavorite: (id) => changeView(toggleFavoriteChannel(view, id)),
            hide: (id) => changeView(hideChannel(view, id)),
            show: (id) => changeView(showChannel(view, id)),
          }}
        />
      </main>
    </div>
  );
}
