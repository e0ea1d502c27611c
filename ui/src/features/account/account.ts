// Wrappers of the account, profile and device commands.

import { invokeCommand } from "../../shared/bridge";
import type { AuthStatus } from "../../shared/authStatus";

/** One account profile as the commands answer it. */
export interface AccountProfile {
  profileId: string;
  profileName: string;
  isKidProfile: boolean;
  isDefault: boolean;
  pinEnabled: boolean;
  language: string | null;
  avatarId: string | null;
}

export interface LoginAnswer {
  email: string;
  displayName: string | null;
  profiles: AccountProfile[];
}

export interface ProfileListAnswer {
  profiles: AccountProfile[];
  reselectRequired: boolean;
}

export interface AvatarItem {
  id: string;
  url: string;
}

export interface GuestProfileRecord {
  id: string;
  name: string;
  isKidProfile: boolean;
  avatar: string | null;
}

export interface DeviceRow {
  deviceId: string;
  deviceName: string | null;
  deviceOs: string | null;
  lastLogin: string | null;
  ip: string | null;
  isCurrent: boolean;
}

export interface DevicesSnapshot {
  deviceId: string;
  devices: DeviceRow[];
  deviceRevoked: boolean;
  needsEnroll: boolean;
}

export function authLogin(email: string, password: string): Promise<LoginAnswer> {
  return invokeCommand<LoginAnswer>("auth_login", { email, password });
}

export function authRegister(email: string, password: string): Promise<LoginAnswer> {
  return invokeCommand<LoginAnswer>("auth_register", { email, password });
}

export function authLogout(): Promise<AuthStatus> {
  return invokeCommand<AuthStatus>("auth_logout", {});
}

export function authListProfiles(): Promise<AccountProfile[]> {
  return invokeCommand<AccountProfile[]>("auth_list_profiles", {});
}

export function authSelectProfile(profileId: string, pin?: string | null): Promise<AuthStatus> {
  return invokeCommand<AuthStatus>("auth_select_profile", { profileId, pin: pin ?? null });
}

export function authListAvatars(): Promise<AvatarItem[]> {
  return invokeCommand<AvatarItem[]>("auth_list_avatars", {});
}

export function authCreateProfile(args: {
  name: string;
  isKid: boolean;
  avatarId?: string | null;
}): Promise<ProfileListAnswer> {
  return invokeCommand<ProfileListAnswer>("auth_create_profile", {
    name: args.name,
    isKid: args.isKid,
    avatarId: args.avatarId ?? null,
  });
}

export function authUpdateProfile(args: {
  profileId: string;
  name: string;
  isKid: boolean;
  avatarId?: string | null;
  pin?: string | null;
}): Promise<ProfileListAnswer> {
  return invokeCommand<ProfileListAnswer>("auth_update_profile", {
    profileId: args.profileId,
    name: args.name,
    isKid: args.isKid,
    avatarId: args.avatarId ?? null,
    pin: args.pin ?? null,
  });
}

export function authDeleteProfile(profileId: string, pin?: string | null): Promise<ProfileListAnswer> {
  return invokeCommand<ProfileListAnswer>("auth_delete_profile", { profileId, pin: pin ?? null });
}

/** `newPin` "" clears the PIN. */
export function authSetProfilePin(args: {
  profileId: string;
  currentPin?: string | null;
  newPin?: string | null;
}): Promise<ProfileListAnswer> {
  return invokeCommand<ProfileListAnswer>("auth_set_profile_pin", {
    profileId: args.profileId,
    currentPin: args.currentPin ?? null,
    newPin: args.newPin ?? null,
  });
}

export function authListGuestProfiles(): Promise<GuestProfileRecord[]> {
  return invokeCommand<GuestProfileRecord[]>("auth_list_guest_profiles", {});
}

export function authSelectGuestProfile(profileId: string): Promise<AuthStatus> {
  return invokeCommand<AuthStatus>("auth_select_guest_profile", { profileId });
}

export function devicesSnapshot(): Promise<DevicesSnapshot> {
  return invokeCommand<DevicesSnapshot>("devices_snapshot", {});
}

export function devicesEnroll(): Promise<DevicesSnapshot> {
  return invokeCommand<DevicesSnapshot>("devices_enroll", {});
}

export function devicesRemove(deviceId: string): Promise<DevicesSnapshot> {
  return invokeCommand<DevicesSnapshot>("devices_remove", { deviceId });
}
