// Every key the page keeps data under, outside the preference records (see prefs.ts).

/** An id as it goes into a key: trimmed, with "/", "\" and ":" made "_". */
export function keyId(id: string): string {
  return id.trim().replace(/[/\\:]/g, "_");
}

export const cacheKeys = {
  /** Home rows of a profile ("guest" stands for no profile). */
  home: (profileId: string | null | undefined) => `home.v4:${profileId || "guest"}`,
  detail: (titleId: string) => `detail.v3.${titleId.replace(/[/\\:]/g, "_")}`,
  recentSearches: "search.recent.v1",
  xtreamFormatMemory: "player.xtreamFormatMemory",
  legacyPreferredAudioLang: "settings.preferredAudioLang",
  sourceCheck: (profileId: string) => `ms.profile.${keyId(profileId)}.smoke.v1`,
  updateSkipBuild: "update.skipBuild",
} as const;

export const sessionKeys = {
  pendingDeepLink: "brivanta.pendingDeepLink",
  lastBrowse: "brivanta.lastBrowse",
  homeScrollY: "brivanta.home.scrollY",
  homePlaybackStash: "brivanta.home.playbackStash",
} as const;

export const localKeys = {
  liveSidebarWidth: "live.sidebarWidth",
  liveSidebarCollapsed: "live.sidebarCollapsed",
  liveFavoriteCategories: "live.favoriteCategories",
  liveFavoriteCategoriesMigrated: "live.favoriteCategories.migrated",
} as const;

/** Window events the page sends to itself. */
export const windowEvents = {
  homeReselect: "brivanta:home-reselect",
  searchFocus: "brivanta:search-focus",
  checkUpdate: "brivanta:check-update",
} as const;

/** sessionStorage access that never throws (storage may be refused or full). */
export const sessionStore = {
  get(key: string): string | null {
    try {
      return globalThis.sessionStorage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  set(key: string, value: string): void {
    try {
      globalThis.sessionStorage?.setItem(key, value);
    } catch {
      // storage errors are ignored
    }
  },
  remove(key: string): void {
    try {
      globalThis.sessionStorage?.removeItem(key);
    } catch {
      // storage errors are ignored
    }
  },
};
