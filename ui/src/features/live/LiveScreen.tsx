// The live TV screen: the Primary Live TV playlist's channels with the categories sidebar, the
// playing channel's bar, the video surface with its wait and error plates, the small player
// bar and the programme guide. The channel list, the tuned channel and the organisation are
// the hooks beside it; this screen puts them together with the guide's choices, the sidebar's
// width and full screen.

import { useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate, useSearchParams } from "react-router-dom";
import { readProfileRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { Subject } from "../../shared/subject";
import { useElementWidth } from "../../shared/elementWidth";
import { scrollRowIntoView } from "../../shared/windowing";
import { playerController, type ControllerState } from "../player/controller";
import { playerApi } from "../player/player";
import { useFullscreenMode } from "../player/useFullscreenMode";
import { sendBounds, useVideoSurface } from "../player/useVideoSurface";
import { usePlayGate } from "../streams/usePlayGate";
import { adultFilterOf, looksAdult, sourceLine, type AdultFilter, type ChannelList, type LiveChannel } from "./channelList";
import { channelIndexOf, orgSetsOf, prepareShown, sameOr, shownChannels, sortAhead } from "./liveIndex";
import { LiveGuide, type GuideActions } from "./LiveGuide";
import { readView as readOrgView } from "./liveOrgStore";
import { LivePlayerBar } from "./LivePlayerBar";
import {
  addToMyChannels,
  autoTuneFromIndex,
  categoryChannels,
  categoryOfChannel,
  categoryRows,
  emptyOrgView,
  guideList,
  hasHiddenView,
  hideChannel,
  liveScreenState,
  myChannelCount,
  HIDDEN_VIEW,
  showCategory,
  showChannel,
  sidebarWidth,
  storedSidebarWidth,
  surfaceHeld,
  toggleFavoriteCategory,
  toggleFavoriteChannel,
  toggleHiddenCategory,
  UNGROUPED_VIEW,
} from "./liveRules";
import { LiveGateState, LiveLoading, LiveNoChannels } from "./LiveScreenStates";
import { quiet, readLiveSort, sidebarStore } from "./liveSettings";
import { CATEGORY_ROW_HEIGHT, LiveSidebar, LiveSplitter } from "./LiveSidebar";
import { LiveNowBar, LiveVideo } from "./LiveVideo";
import { useLiveChannelList } from "./useLiveChannelList";
import { useLiveOrganisation } from "./useLiveOrganisation";
import { useTunedChannel, type LearntTitles } from "./useTunedChannel";

export const HIDDEN_FOR_PROFILE = "This channel is hidden for this profile";

const NO_CHANNELS: readonly LiveChannel[] = [];

function useController(): ControllerState {
  const controller = playerController();
  const [state, setState] = useState(controller.getState());
  useEffect(() => controller.subscribe(setState), [controller]);
  return state;
}

/** The sidebar's element for a category choice: a category row, the Ungrouped entry or the Hidden heading. */
function sidebarEntrySelector(choice: string): string {
  if (choice === UNGROUPED_VIEW) return '[data-view="ungrouped"]';
  if (choice === HIDDEN_VIEW) return '[data-view="hidden"]';
  return `[data-category="${CSS.escape(choice)}"]`;
}

/** A new entry from the main navigation starts the screen over. */
export function LiveScreen() {
  const location = useLocation();
  const entry = (location.state as { liveEntry?: number } | null)?.liveEntry ?? 0;
  return <LiveScreenBody key={String(entry)} />;
}

/** The list itself while its texts stay the same, so what is computed from it is kept. */
function useSameList<T>(list: readonly T[]): readonly T[] {
  const kept = useRef(list);
  kept.current = sameOr(kept.current, list);
  return kept.current;
}

/** For a kids profile, the channels whose learnt now or next title looks adult. */
function adultLearnt(learnt: LearntTitles, kids: boolean): string {
  if (!kids) return "";
  const ids: string[] = [];
  for (const [id, t] of learnt) if (looksAdult(t.nowPlaying) || looksAdult(t.nextPlaying)) ids.push(id);
  return ids.join("\n");
}

function LiveScreenBody() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  // Each navigation has a key of its own, the same address opened again too.
  const { key: addressKey } = useLocation();
  const controller = playerController();
  const state = useController();
  const [attempt, setAttempt] = useState(0);
  const gate = usePlayGate("live", attempt);
  const allowed = gate.kind === "allowed";

  const [filter, setFilter] = useState<AdultFilter>(() => adultFilterOf(currentSession()?.isKidProfile === true, true));
  const filterRef = useRef(filter);
  filterRef.current = filter;
  const org = useLiveOrganisation();
  // A new list's shown channels and their index are built before it is drawn, in tasks apart.
  const channels = useLiveChannelList(
    (next) => void autoTune(next),
    (next) => prepareShown(next.channels, filterRef.current),
  );
  const { list, loading } = channels;
  const area = useRef<HTMLDivElement>(null);
  const tuned = useTunedChannel({ controller, state, list, filter, area });
  const { active, activeId, tune } = tuned;

  const [tab, setTab] = useState<"mine" | "guide">(params.get("tab") === "mine" ? "mine" : "guide");
  const [category, setCategory] = useState<string | null>(null);
  const categoryChosen = useRef(false);
  const [search, setSearch] = useState("");
  const [addMode, setAddMode] = useState(false);
  const [focusToken, setFocusToken] = useState(0);

  const [storedWidth, setStoredWidth] = useState(() => storedSidebarWidth(sidebarStore.width()));
  const [collapsed, setCollapsed] = useState(() => sidebarStore.collapsed());
  // Measured whenever the layout is drawn, a layout drawn again after a load included.
  const { ref: screen, width: layoutWidth } = useElementWidth<HTMLDivElement>();
  const full = useFullscreenMode();
  const { fullscreen } = full;

  const sideRef = useRef<HTMLDivElement>(null);
  const sidebarRef = useRef<{ other: { name: string }[] }>({ other: [] });

  // What the sidebar and the guide list show is computed once per change of its inputs: the
  // list and the filter (the channels shown), the organisation's lists (compared by content),
  // the category, tab, order and the search, which is read deferred so typing stays quick.
  // The channels shown and their index are kept with the list itself, so entering the screen
  // again with the same list builds neither.
  const adultTitled = adultLearnt(tuned.learnt, filter.kids);
  const shown = useMemo(() => shownChannels(list?.channels ?? NO_CHANNELS, filter, adultTitled), [list, filter, adultTitled]);
  const index = useMemo(() => channelIndexOf(shown), [shown]);
  const { view } = org;
  const favoriteCategories = useSameList(view.favoriteCategories);
  const hiddenCategories = useSameList(view.hiddenCategories);
  const favoriteChannelIds = useSameList(view.favoriteChannelIds);
  const hiddenChannelIds = useSameList(view.hiddenChannelIds);
  const sets = useMemo(
    () => orgSetsOf({ favoriteCategories, hiddenCategories, favoriteChannelIds, hiddenChannelIds }),
    [favoriteCategories, hiddenCategories, favoriteChannelIds, hiddenChannelIds],
  );
  const query = useDeferredValue(search);
  const rows = useMemo(
    () => categoryRows(index, sets, view, org.recent, org.categoryOrder, query),
    // a star or hide of a channel does not change the category rows
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [index, favoriteCategories, hiddenCategories, org.recent, org.categoryOrder, query],
  );
  // The Hidden entry follows hiding and showing channels as well as categories.
  const hiddenView = useMemo(() => hasHiddenView(index, view), [index, hiddenCategories, hiddenChannelIds]); // eslint-disable-line react-hooks/exhaustive-deps
  const mineCount = useMemo(() => myChannelCount(index, sets, view), [index, sets]); // eslint-disable-line react-hooks/exhaustive-deps
  const nowTitles = useMemo(() => {
    const titles = new Map<string, string>();
    // a tune that learnt no current programme clears the list's own title for the search too
    for (const [id, t] of tuned.learnt) titles.set(id, t.nowPlaying ?? "");
    return titles;
  }, [tuned.learnt]);
  const mineTab = tab === "mine" && !addMode;
  const guideChannels: readonly LiveChannel[] = useMemo(
    () => guideList(index, sets, view, { tab, addMode, category, search: query, order: org.channelOrder }, nowTitles),
    // a star matters to My Channels only, learnt titles only to a search
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [index, hiddenCategories, hiddenChannelIds, mineTab ? favoriteChannelIds : null, tab, addMode, category, query, org.channelOrder, query ? nowTitles : null],
  );

  // The open category's A–Z order is sorted ahead while its rows show in list order, so
  // turning A–Z on in a group of thousands does not wait for the sort.
  useEffect(() => {
    if (org.channelOrder === "az" || mineTab) return;
    const base = categoryChannels(index, category);
    return base ? sortAhead(base) : undefined;
  }, [index, category, org.channelOrder, mineTab]);

  // The first list with channels tunes the last channel, else a favourite, else the first,
  // unless the URL names one or a channel was tuned meanwhile.
  async function autoTune(next: ChannelList): Promise<void> {
    if (params.get("channel") || tuned.tunedOnce.current) return;
    const [sort, orgView] = await Promise.all([readLiveSort(), readOrgView().catch(() => emptyOrgView())]);
    if (tuned.tunedOnce.current) return;
    // The channels the filter lets through, as the screen shows them before any title is learnt.
    const target = autoTuneFromIndex(channelIndexOf(shownChannels(next.channels, filterRef.current)), orgView, sort.lastChannelId);
    if (target) void tune(target);
  }

  // Leaving the screen stops playback and gives the page back.
  const { leaveNow } = full;
  useEffect(
    () => () => {
      void controller.stop();
      void quiet(playerApi.surfaceHide());
      leaveNow();
    },
    [controller, leaveNow],
  );

  const { start: startList, setList } = channels;
  const { start: startOrg } = org;
  useEffect(() => {
    if (gate.kind === "pending") return;
    if (!allowed) {
      void controller.stop();
      void quiet(playerApi.surfaceHide());
      leaveNow();
      setList(null);
      return;
    }
    const run = new Subject();
    void controller.init().catch(() => undefined);
    const held = controller.getState();
    if (held.url && (!held.isLive || held.kind === "ADDON" || held.kind === "PLAYLIST")) {
      void controller.stop();
      void quiet(playerApi.surfaceHide());
    }
    const stopList = startList();
    const profileId = profileIdOf(currentSession());
    const kids = currentSession()?.isKidProfile === true;
    run
      .lease()
      .guard(readProfileRecord(profileId, "content"))
      .then((content) => setFilter(adultFilterOf(kids, content.hideAdult)))
      .catch(() => undefined);
    const stopOrg = startOrg();
    return () => {
      run.end();
      stopList();
      stopOrg();
    };
  }, [gate.kind, allowed, controller, startList, startOrg, setList, leaveNow]);

  // The URL's channel tunes once a list with channels has loaded: a first list without any (an
  // import still on its way) waits for the one the import's end brings. A link opened again
  // names it again, so it tunes again unless it plays. Its category opens the guide, and
  // tab=mine opens My Channels, whenever the address comes to name them.
  const urlChannel = params.get("channel");
  const listHasChannels = (list?.channels.length ?? 0) > 0;
  useEffect(() => {
    if (!urlChannel || !list || !listHasChannels) return;
    if (activeId === urlChannel) return;
    const channel = list.channels.find((c) => c.id === urlChannel);
    if (channel) void tune(channel);
    // once per navigation naming the channel and list with channels
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [urlChannel, listHasChannels, addressKey]);

  const urlMine = params.get("tab") === "mine";
  useEffect(() => {
    if (!urlMine) return;
    setTab("mine");
    setAddMode(false);
  }, [urlMine]);

  const { remember } = org;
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

  const choose = (name: string) => {
    categoryChosen.current = true;
    setTab("guide");
    setCategory(name);
    setAddMode(false);
    remember(name);
  };

  // ---- the surface -----------------------------------------------------------------------

  const { waitPlate, errorPlate } = tuned;
  // Any load, a reload too, shows as loading and holds the surface hidden as the first one does.
  const screenState = liveScreenState(list, loading);
  const hold = surfaceHeld(screenState, Boolean(active), waitPlate || errorPlate);

  const drawnWidth = sidebarWidth(storedWidth, collapsed, layoutWidth);
  useVideoSurface(area, allowed && !hold, allowed && (waitPlate || errorPlate), `${fullscreen}|${drawnWidth}|${collapsed}|${full.controlsHidden}`);
  useEffect(() => {
    if (hold) void quiet(playerApi.surfaceHide());
  }, [hold, state]);
  useEffect(() => {
    if (!hold) sendBounds(area.current, true);
  }, [hold, fullscreen, drawnWidth]);

  const setCollapsedStored = (value: boolean) => {
    setCollapsed(value);
    sidebarStore.setCollapsed(value);
  };

  const showInCategory = () => {
    if (!active) return;
    setSearch("");
    setTab("guide");
    setAddMode(false);
    setCollapsedStored(false);
    categoryChosen.current = true;
    const target = categoryOfChannel(active, org.view);
    setCategory(target);
    if (target !== HIDDEN_VIEW && target !== UNGROUPED_VIEW) remember(target);
    setFocusToken((t) => t + 1);
    categoryFocus.current = target;
  };

  // The now bar's category (or the Ungrouped entry, or the Hidden heading) is scrolled into the
  // sidebar's view once the sidebar lists it as it is after the press: the search it cleared is
  // read deferred, so the rows may need a render or more to catch up. The other categories draw
  // only the rows in view: a row not drawn is scrolled to by its place.
  const categoryFocus = useRef<string | null>(null);
  useEffect(() => {
    const target = categoryFocus.current;
    const side = sideRef.current;
    if (target === null || search !== query || !side) return;
    categoryFocus.current = null;
    const row = side.querySelector(sidebarEntrySelector(target));
    if (row) return (row as HTMLElement).scrollIntoView?.({ block: "nearest" });
    const list = side.querySelector<HTMLElement>('[data-category-list="other"]');
    const place = sidebarRef.current.other.findIndex((r) => r.name === target);
    if (list && place >= 0) scrollRowIntoView(list, place, CATEGORY_ROW_HEIGHT, "nearest");
  });

  // The guide rows' actions stay the same object from render to render, so a row draws again
  // only when what it shows changes; each action reads the organisation as it is now.
  const latest = useRef({ view, changeView: org.changeView, tune });
  latest.current = { view, changeView: org.changeView, tune };
  const rowActions = useMemo<GuideActions>(
    () => ({
      tune: (c) => void latest.current.tune(c),
      toggleFavorite: (id) => latest.current.changeView(toggleFavoriteChannel(latest.current.view, id)),
      hide: (id) => latest.current.changeView(hideChannel(latest.current.view, id)),
      show: (id) => latest.current.changeView(showChannel(latest.current.view, id)),
    }),
    [],
  );

  // ---- drawing ---------------------------------------------------------------------------

  if (gate.kind !== "allowed") return <LiveGateState gate={gate} onClose={() => navigate("/")} onRetry={() => setAttempt((a) => a + 1)} />;
  if (!list || screenState === "loading") return <LiveLoading width={drawnWidth} />;
  if (screenState === "none") return <LiveNoChannels list={list} />;

  const { changeView } = org;
  const sidebar = { myChannels: mineCount, ...rows, hiddenView };
  sidebarRef.current = sidebar;
  const favorite = active ? sets.favoriteChannelIds.has(active.id) : false;
  return (
    <div ref={screen} className={`live-screen${fullscreen ? " live-screen--full" : ""}${full.controlsHidden ? " live-screen--idle" : ""}`} data-screen="live">
      {!collapsed && (
        <div ref={sideRef} className="live-side-wrap">
          <LiveSidebar
            sidebar={sidebar}
            sets={sets}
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
            note={org.note}
            sourceLine={sourceLine(list.source)}
            width={drawnWidth}
            onCollapse={() => setCollapsedStored(true)}
          />
          <LiveSplitter width={storedWidth} onWidth={setStoredWidth} onStore={sidebarStore.setWidth} />
        </div>
      )}
      <main className="live-main">
        {collapsed && (
          <button type="button" className="btn live-reopen" onClick={() => setCollapsedStored(false)}>
            Channels
          </button>
        )}
        {list.message && <p className="muted live-message">{list.message}</p>}
        {tuned.hiddenNotice && <p className="live-notice">{HIDDEN_FOR_PROFILE}</p>}
        {active && (
          <LiveNowBar
            channel={active}
            logoBroken={tuned.logoBroken}
            favorite={favorite}
            onShow={showInCategory}
            onFavorite={() => changeView(toggleFavoriteChannel(view, active.id))}
          />
        )}
        <LiveVideo
          ref={area}
          channel={active}
          waitPlate={waitPlate}
          errorPlate={errorPlate}
          cover={tuned.cover}
          logoBroken={tuned.logoBroken}
          onLogoBroken={tuned.markLogoBroken}
          error={state.error || tuned.tuneError}
          liveRefresh={tuned.refreshOffered}
          onRefresh={tuned.refresh}
        />
        <LivePlayerBar
          state={state}
          fullscreen={fullscreen}
          onFullscreen={() => void full.toggle()}
          onLeaveFullscreen={() => fullscreen && void full.toggle()}
          refreshOffered={tuned.refreshOffered}
          onRefresh={tuned.refresh}
        />
        <LiveGuide
          tab={tab}
          onTab={(t) => {
            setTab(t);
            setAddMode(false);
          }}
          channels={guideChannels}
          sets={sets}
          playingId={activeId}
          search={search}
          onClearSearch={() => setSearch("")}
          order={org.channelOrder}
          onToggleOrder={org.toggleChannelOrder}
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
          token={channels.guideToken}
          kids={filter.kids}
          focusToken={focusToken}
          settling={search !== query}
          actions={rowActions}
        />
      </main>
    </div>
  );
}
