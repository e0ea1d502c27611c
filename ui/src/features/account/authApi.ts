// The page-side account facade over the account commands: profiles mapped to the page's
// own shape, and a tracker pull started after each profile choice.

import * as account from "./account";
import type { AccountProfile, AvatarItem, GuestProfileRecord, ProfileListAnswer } from "./account";
import { authGetStatus, type AuthStatus } from "../../shared/authStatus";
import { trackerSyncKick } from "../trackers/trackers";

export interface PageProfile {
  id: string;
  name: string;
  pinProtected: boolean;
  isDefault: boolean;
  isKid: boolean;
  language: string | null;
  avatarId: string | null;
}

export interface ProfileListResult {
  profiles: PageProfile[];
  reselectRequired: boolean;
}

export function toPageProfile(p: AccountProfile): PageProfile {
  return {
    id: p.profileId,
    name: p.profileName,
    pinProtected: p.pinEnabled === true,
    isDefault: p.isDefault === true,
    isKid: p.isKidProfile === true,
    language: p.language ?? null,
    avatarId: p.avatarId ?? null,
  };
}

function toListResult(answer: ProfileListAnswer): ProfileListResult {
  return {
    profiles: (answer?.profiles ?? []).map(toPageProfile),
    reselectRequired: answer?.reselectRequired === true,
  };
}

export const authApi = {
  getStatus: (): Promise<AuthStatus> => authGetStatus(),

  async signIn(email: string, password: string): Promise<{ profiles: PageProfile[] }> {
    const answer = await account.authLogin(email, password);
    return { profiles: (answer?.profiles ?? []).map(toPageProfile) };
  },

  async register(email: string, password: string): Promise<{ profiles: PageProfile[] }> {
    const answer = await account.authRegister(email, password);
    return { profiles: (answer?.profiles ?? []).map(toPageProfile) };
  },

  signOut: (): Promise<AuthStatus> => account.authLogout(),

  async listProfiles(): Promise<PageProfile[]> {
    return ((await account.authListProfiles()) ?? []).map(toPageProfile);
  },

  async selectProfile(profileId: string, pin?: string | null): Promise<AuthStatus> {
    const status = await account.authSelectProfile(profileId, pin ?? null);
    trackerSyncKick();
    return status;
  },

  listAvatars: (): Promise<AvatarItem[]> => account.authListAvatars(),

  async createProfile(args: { name: string; isKid: boolean; avatarId: string | null }): Promise<ProfileListResult> {
    return toListResult(await account.authCreateProfile(args));
  },

  async updateProfile(args: {
    profileId: string;
    name: string;
    isKid: boolean;
    avatarId: string | null;
    pin: string | null;
  }): Promise<ProfileListResult> {
    return toListResult(await account.authUpdateProfile(args));
  },

  async deleteProfile(profileId: string, pin: string | null): Promise<ProfileListResult> {
    return toListResult(await account.authDeleteProfile(profileId, pin));
  },

  async setProfilePin(args: { profileId: string; currentPin: string | null; newPin: string }): Promise<ProfileListResult> {
    return toListResult(await account.authSetProfilePin(args));
  },

  listGuestProfiles: (): Promise<GuestProfileRecord[]> => account.authListGuestProfiles(),
  selectGuestProfile: (id: string): Promise<AuthStatus> => account.authSelectGuestProfile(id),
};
