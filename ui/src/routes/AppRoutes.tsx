// The route table: which screen shows for a path, and the guards in front of it.

import { Navigate, Route, Routes } from "react-router-dom";
import { DeviceManagerScreen, DevicesSettingsScreen } from "../features/account/DeviceManagerScreen";
import { ProfileManagementScreen } from "../features/account/ProfileManagementScreen";
import { ProfilesScreen } from "../features/account/ProfilesScreen";
import { RegisterScreen } from "../features/account/RegisterScreen";
import { SignInScreen } from "../features/account/SignInScreen";
import { WhosWatchingScreen } from "../features/account/WhosWatchingScreen";
import { CatalogScreen } from "../features/browse/CatalogScreen";
import { DiscoverScreen } from "../features/browse/DiscoverScreen";
import { HomeScreen } from "../features/browse/HomeScreen";
import { SearchScreen } from "../features/browse/SearchScreen";
import { DetailScreen } from "../features/detail/DetailScreen";
import { SourcesScreen } from "../features/streams/SourcesScreen";
import { PlayerScreen } from "../features/player/PlayerScreen";
import { PlayerWindowScreen } from "../features/player/PlayerWindowScreen";
import { AuthFrame } from "../shared/components/AuthFrame";
import { AccountGuard, PlaceholderScreen, ProfileGuard } from "./frames";
import { MainLayout } from "./MainLayout";

const SETTINGS_PAGES: [path: string, name: string][] = [
  ["settings", "Settings"],
  ["settings/account", "Account settings"],
  ["settings/playback", "Playback settings"],
  ["settings/catalogs", "Catalogs settings"],
  ["settings/content", "Content settings"],
  ["settings/subtitles", "Subtitles settings"],
  ["settings/live-tv", "Live TV settings"],
  ["settings/audio-video", "Audio & Video settings"],
  ["settings/appearance", "Appearance settings"],
  ["settings/storage", "Storage settings"],
  ["settings/about", "About"],
  ["settings/developer", "Developer"],
];

const MEDIA_SOURCE_PAGES: [path: string, name: string][] = [
  ["media-sources", "Media Sources"],
  ["media-sources/resolvers", "Resolvers"],
  ["media-sources/addons", "Add-ons"],
  ["media-sources/playlists", "IPTV playlists"],
  ["media-sources/metadata", "Tracker connections"],
  ["media-sources/sync", "Media sources sync"],
];

export function AppRoutes() {
  return (
    <Routes>
      <Route element={<AuthFrame />}>
        <Route path="login" element={<SignInScreen />} />
        <Route path="register" element={<RegisterScreen />} />
        <Route path="profiles" element={<ProfilesScreen />} />
        <Route path="whos-watching" element={<WhosWatchingScreen />} />
      </Route>
      <Route path="devices" element={<DeviceManagerScreen />} />
      <Route element={<ProfileGuard />}>
        <Route path="mac-player" element={<PlayerWindowScreen />} />
        <Route element={<MainLayout />}>
          <Route index element={<HomeScreen />} />
          <Route path="discover" element={<Navigate to="/discover/movie" replace />} />
          <Route path="discover/:kind" element={<DiscoverScreen />} />
          <Route path="catalog/:rowId" element={<CatalogScreen />} />
          <Route path="search" element={<SearchScreen />} />
          <Route path="detail/:id" element={<DetailScreen />} />
          <Route path="sources/:id" element={<SourcesScreen />} />
          <Route path="live" element={<PlaceholderScreen name="Live TV" />} />
          <Route path="lab" element={<PlaceholderScreen name="Lab" />} />
          {SETTINGS_PAGES.map(([path, name]) => (
            <Route key={path} path={path} element={<PlaceholderScreen name={name} />} />
          ))}
          {MEDIA_SOURCE_PAGES.map(([path, name]) => (
            <Route key={path} path={path} element={<PlaceholderScreen name={name} />} />
          ))}
          <Route element={<AccountGuard />}>
            <Route path="player" element={<PlayerScreen />} />
            <Route path="settings/profiles" element={<ProfileManagementScreen />} />
            <Route path="settings/devices" element={<DevicesSettingsScreen />} />
          </Route>
          <Route path="settings/media-sources/*" element={<Navigate to="/media-sources" replace />} />
          <Route path="settings/debrid" element={<Navigate to="/media-sources/resolvers" replace />} />
        </Route>
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
