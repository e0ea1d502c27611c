// Avatar rules: which built-in picture or outside address shows for a profile's avatar.

import type { AvatarItem } from "./account";

const WORDS: [key: string, word: string][] = [
  ["01", "hero"], ["02", "happy"],
  ["100", "oldman"], ["101", "oldwoman"], ["102", "man"], ["103", "woman"], ["104", "boy"], ["105", "girl"],
  ["200", "fox"], ["201", "cat"], ["202", "dog"], ["203", "panda"], ["204", "bear"], ["205", "rabit"],
  ["302", "happy"], ["303", "excited"], ["304", "surprised"], ["305", "focused"], ["306", "searching"],
  ["307", "love_eyes"], ["308", "laughing"], ["309", "sleepy"], ["310", "disappointed"], ["311", "thinking"],
  ["312", "cool"], ["313", "wink"],
];

/** Built-in avatars: table key → file name under /profiles/. */
export const BUILT_IN_AVATARS: ReadonlyMap<string, string> = new Map(
  WORDS.map(([key, word]) => [key, `ic_profile_${key}_${word}.png`]),
);

const FILES_LOWER: ReadonlyMap<string, string> = new Map(
  [...BUILT_IN_AVATARS.values()].map((file) => [file.toLowerCase(), file]),
);

function localPath(file: string): string {
  return `/profiles/${file}`;
}

/** The built-in file a candidate names, or null. */
export function builtInAvatarFile(candidate: string): string | null {
  let segment = candidate.split(/[?#]/)[0];
  segment = segment.slice(segment.lastIndexOf("/") + 1);
  try {
    segment = decodeURIComponent(segment);
  } catch {
    // keep the raw segment
  }
  const stem = segment.replace(/\.(png|webp|jpe?g)$/i, "").replace(/^brivanta_/i, "");
  const named = /^ic_profile_/i.test(stem) ? stem : `ic_profile_${stem}`;
  const byName = FILES_LOWER.get(`${named}.png`.toLowerCase());
  if (byName) return byName;
  const num = /^(?:ic_profile_)?(\d{1,3})$/i.exec(stem);
  if (num) {
    const key = num[1].length === 1 ? `0${num[1]}` : num[1];
    return BUILT_IN_AVATARS.get(key) ?? null;
  }
  return null;
}

/** The picture of an avatar given as an id or an {id, url} pair, or null. */
export function avatarUrlFor(avatar: string | { id?: string | null; url?: string | null } | null | undefined): string | null {
  if (avatar === null || avatar === undefined) return null;
  const raw = typeof avatar === "string" ? [avatar] : [avatar.url, avatar.id];
  const candidates = raw.map((c) => (typeof c === "string" ? c.trim() : "")).filter((c) => c !== "");
  for (const c of candidates) {
    const file = builtInAvatarFile(c);
    if (file) return localPath(file);
  }
  return candidates.find((c) => /^https?:\/\//i.test(c)) ?? null;
}

/** The picture of a profile's avatar id among the account's avatars, or null. */
export function avatarForProfile(avatarId: string | null | undefined, avatars: AvatarItem[]): string | null {
  if (!avatarId) return null;
  const item = avatars.find((a) => a.id === avatarId);
  return avatarUrlFor({ id: avatarId, url: item?.url }) ?? item?.url ?? null;
}

/** The letter a profile without a picture shows. */
export function profileInitial(name: string | null | undefined): string {
  const first = Array.from((name ?? "").trim())[0];
  return first ? first.toUpperCase() : "?";
}

/** A PIN is 4 to 6 decimal digits and nothing else. */
export function isValidPin(pin: string | null | undefined): boolean {
  return typeof pin === "string" && /^[0-9]{4,6}$/.test(pin);
}

/** What a PIN entry keeps of typed or pasted text: its digits, at most 6. */
export function pinInput(text: string): string {
  return text.replace(/[^0-9]/g, "").slice(0, 6);
}
