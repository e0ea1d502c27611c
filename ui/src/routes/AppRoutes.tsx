// The route table: which screen shows for a path, and the guards in front of it. Each area's
// screens load on first use (lazyScreens.tsx). A screen whose route names what it shows is
// drawn anew for each, and a browse screen for each profile (keyedRoute.tsx).

import type { ReactElement } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { AuthFrame } from "../shared/components/AuthFrame";
import { AccountGuard, ProfileGuard } from "./frames";
import { keyedByParams, keyedByProfile } from "./keyedRoute";
import {
  accountScreen,
  browseScreen,
  detailScreen,
  frameScreen,
  liveScreen,
  mediaSourcesScreen,
  playerScreen,
  settingsScreen,
} from "./lazyScreens";

const SETTINGS_PAGES: [path: string, screen: ReactElement][] = [
  ["settings", settingsScreen("SettingsHubScreen")],
  ["settings/account", settingsScreen("AccountSettingsScreen")],
  ["settings/playback", settingsScreen("PlaybackSettingsScreen")],
  ["settings/catalogs", settingsScreen("CatalogSettingsScreen")],
  ["settings/content", settingsScreen("ContentSettingsScreen")],
  ["settings/subtitles", settingsScreen("SubtitleSettingsScreen")],
  ["settings/live-tv", settingsScreen("LiveTvSettingsScreen")],
  ["settings/audio-video", settingsScreen("AudioVideoSettingsScreen")],
  ["settings/appearance", settingsScreen("AppearanceSettingsScreen")],
  ["settings/storage", settingsScreen("StorageSettingsScreen")],
  ["settings/about", settingsScreen("AboutScreen")],
  ["settings/developer", settingsScreen("DeveloperScreen")],
];

const MEDIA_SOURCE_PAGES: [path: string, screen: ReactElement][] = [
  ["media-sources", mediaSourcesScreen("MediaSourcesHub")],
  ["media-sources/resolvers", mediaSourcesScreen("ResolversScreen")],
  ["media-sources/addons", mediaSourcesScreen("AddonsScreen")],
  ["media-sources/playlists", mediaSourcesScreen("PlaylistsScreen")],
  ["media-sources/metadata", mediaSourcesScreen("MetadataScreen")],
  ["media-sources/sync", mediaSourcesScreen("SourceCheckScreen")],
];

export function AppRoutes() {
  return (
    <Routes>
      <Route element={<AuthFrame />}>
        <Route path="login" element={accountScreen("SignInScreen")} />
        <Route path="register" element={accountScreen("RegisterScreen")} />
        <Route path="profiles" element={accountScreen("ProfilesScreen")} />
        <Route path="whos-watching" element={accountScreen("WhosWatchingScreen")} />
      </Route>
      <Route path="devices" element={accountScreen("DeviceManagerScreen")} />
      <Route element={<ProfileGuard />}>
        <Route path="mac-player" element={playerScreen("PlayerWindowScreen")} />
        <Route element={frameScreen("MainLayout")}>
          <Route index element={keyedByProfile(browseScreen("HomeScreen"))} />
          <Route path="discover" element={<Navigate to="/discover/movie" replace />} />
          <Route path="discover/:kind" element={keyedByProfile(browseScreen("DiscoverScreen"))} />
          <Route path="catalog/:rowId" element={keyedByParams(browseScreen("CatalogScreen"))} />
          <Route path="search" element={keyedByProfile(browseScreen("SearchScreen"))} />
          <Route path="detail/:id" element={keyedByParams(detailScreen("DetailScreen"))} />
          <Route path="sources/:id" element={keyedByParams(detailScreen("SourcesScreen"))} />
          <Route path="live" element={liveScreen("LiveScreen")} />
          <Route path="lab" element={settingsScreen("LabScreen")} />
          {SETTINGS_PAGES.map(([path, screen]) => (
            <Route key={path} path={path} element={screen} />
          ))}
          {MEDIA_SOURCE_PAGES.map(([path, screen]) => (
            <Route key={path} path={path} element={screen} />
          ))}
          <Route element={<AccountGuard />}>
            <Route path="player" element={playerScreen("PlayerScreen")} />
            <Route path="settings/profiles" element={accountScreen("ProfileManagementScreen")} />
            <Route path="settings/devices" element={accountScreen("DevicesSettingsScreen")} />
          </Route>
          <Route path="settings/media-sources/*" element={<Navigate to="/media-sources" replace />} />
          <Route path="settings/debrid" element={<Navigate to="/media-sources/resolvers" replace />} />
        </Route>
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
