// The settings screens, the bridge lab among them.
export { AccountSettingsScreen } from "../../features/settings/AccountSettingsScreen";
export { AudioVideoSettingsScreen } from "../../features/settings/AudioVideoSettingsScreen";
export { CatalogSettingsScreen } from "../../features/settings/CatalogSettingsScreen";
export { ContentSettingsScreen } from "../../features/settings/ContentSettingsScreen";
export {
  AboutScreen,
  AppearanceSettingsScreen,
  DeveloperScreen,
  StorageSettingsScreen,
} from "../../features/settings/DeviceSettingsScreens";
export { LabScreen } from "../../features/settings/LabScreen";
export { LiveTvSettingsScreen } from "../../features/settings/LiveTvSettingsScreen";
export { PlaybackSettingsScreen } from "../../features/settings/PlaybackSettingsScreen";
export { SettingsHubScreen } from "../../features/settings/SettingsHubScreen";
export { SubtitleSettingsScreen } from "../../features/settings/SubtitleSettingsScreen";
