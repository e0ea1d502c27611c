// The sign-in, profile and device screens, loaded together when one of them is first opened.
export { DeviceManagerScreen, DevicesSettingsScreen } from "../../features/account/DeviceManagerScreen";
export { ProfileManagementScreen } from "../../features/account/ProfileManagementScreen";
export { ProfilesScreen } from "../../features/account/ProfilesScreen";
export { RegisterScreen } from "../../features/account/RegisterScreen";
export { SignInScreen } from "../../features/account/SignInScreen";
export { WhosWatchingScreen } from "../../features/account/WhosWatchingScreen";
