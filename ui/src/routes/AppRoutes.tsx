// The route table: which screen shows for a path, and the guards in front of it.

import type { ReactElement } from "react";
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
import { AddonsScreen } from "../features/mediaSources/AddonsScreen";
import { MetadataScreen } from "../features/mediaSources/MetadataScreen";
import { MediaSourcesHub } from "../features/mediaSources/MediaSourcesHub";
import { PlaylistsScreen } from "../features/mediaSources/PlaylistsScreen";
import { ResolversScreen } from "../features/mediaSources/ResolversScreen";
import { SourceCheckScreen } from "../features/mediaSources/SourceCheckScreen";
import { AccountSettingsScreen } from "../features/settings/AccountSettingsScreen";
import { AudioVideoSettingsScreen } from "../features/settings/AudioVideoSettingsScreen";
import { CatalogSettingsScreen } from "../features/settings/CatalogSettingsScreen";
import { ContentSettingsScreen } from "../features/settings/ContentSettingsScreen";
import { AboutScreen, AppearanceSettingsScreen, DeveloperScreen, StorageSettingsScreen } from "../features/settings/DeviceSettingsScreens";
import { LiveScreen } from "../features/live/LiveScreen";
import { LabScreen } from "../features/settings/LabScreen";
import { LiveTvSettingsScreen } from "../features/settings/LiveTvSettingsScreen";
import { PlaybackSettingsScreen } from "../features/settings/PlaybackSettingsScreen";
import { SettingsHubScreen } from "../features/settings/SettingsHubScreen";
import { SubtitleSettingsScreen } from "../features/settings/SubtitleSettingsScreen";
import { SourcesScreen } from "../features/streams/SourcesScreen";
import { PlayerScreen } from "../features/player/PlayerScreen";
import { PlayerWindowScreen } from "../features/player/PlayerWindowScreen";
import { AuthFrame } from "../shared/components/AuthFrame";
import { AccountGuard, ProfileGuard } from "./frames";
import { MainLayout } from "./MainLayout";

const SETTINGS_PAGES: [path: string, screen: ReactElement][] = [
  ["settings", <SettingsHubScreen />],
  ["settings/account", <AccountSettingsScreen />],
  ["settings/playback", <PlaybackSettingsScreen />],
  ["settings/catalogs", <CatalogSettingsScreen />],
  ["settings/content", <ContentSettingsScreen />],
  ["settings/subtitles", <SubtitleSettingsScreen />],
  ["settings/live-tv", <LiveTvSettingsScreen />],
  ["settings/audio-video", <AudioVideoSettingsScreen />],
  ["settings/appearance", <AppearanceSettingsScreen />],
  ["settings/storage", <StorageSettingsScreen />],
  ["settings/about", <AboutScreen />],
  ["settings/developer", <DeveloperScreen />],
];

const MEDIA_SOURCE_PAGES: [path: string, screen: ReactElement][] = [
  ["media-sources", <MediaSourcesHub />],
  ["media-sources/resolvers", <ResolversScreen />],
  ["media-sources/addons", <AddonsScreen />],
  ["media-sources/playlists", <PlaylistsScreen />],
  ["media-sources/metadata", <MetadataScreen />],
  ["media-sources/sync", <SourceCheckScreen />],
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
          <Route path="live" element={<LiveScreen />} />
          <Route path="lab" element={<LabScreen />} />
          {SETTINGS_PAGES.map(([path, screen]) => (
            <Route key={path} path={path} element={screen} />
          ))}
          {MEDIA_SOURCE_PAGES.map(([path, screen]) => (
            <Route key={path} path={path} element={screen} />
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
