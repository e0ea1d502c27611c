// The format memory: which link format (the URL's extension) last gave a picture for a source,
// under a key that never holds a panel's user name and password, and the order in which a
// source's format candidates are tried because of it.

import { urlDigest } from "./urlHash";

/** The extension of a URL's last path segment (1 to 8 of a-z0-9), else "bare". */
export function urlExtension(url: string): string {
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url.split(/[?#]/)[0];
  }
  const segment = path.slice(path.lastIndexOf("/") + 1);
  const dot = segment.lastIndexOf(".");
  if (dot <= 0 || dot === segment.length - 1) return "bare";
  const ext = segment.slice(dot + 1).toLowerCase();
  return /^[a-z0-9]{1,8}$/.test(ext) ? ext : "bare";
}

/**
 * The key a source's working format is remembered under: its given key, else a digest of its URL.
 * A given key that is itself a URL (a remembered playlist link is keyed by its URL) is digested
 * too, so the memory never holds a panel's user name and password.
 */
export function formatMemoryKeyOf(given: string | null | undefined, url: string): string {
  const key = (given ?? "").trim();
  if (key.includes("://")) return urlDigest(key);
  return key || urlDigest(url);
}

/**
 * The stored format memory as this controller keys it: an entry an earlier build keyed by a
 * stream URL is re-keyed by its digest, so writing the map back drops the URL.
 */
export function readFormatMemory(stored: Record<string, unknown>): Record<string, string> {
  const memory: Record<string, string> = {};
  for (const [key, ext] of Object.entries(stored)) {
    if (typeof ext === "string") memory[formatMemoryKeyOf(key, key)] = ext;
  }
  return memory;
}

/**
 * A source's format candidates: its URL and its other candidates without blanks and repeats
 * (letter case aside), those of the remembered format first.
 */
export function orderedCandidates(url: string, candidates: string[], remembered: string | undefined): string[] {
  const seen = new Set<string>();
  const list: string[] = [];
  for (const raw of [url, ...candidates]) {
    const c = (raw ?? "").trim();
    if (!c || seen.has(c.toLowerCase())) continue;
    seen.add(c.toLowerCase());
    list.push(c);
  }
  if (!remembered) return list;
  return [...list.filter((c) => urlExtension(c) === remembered), ...list.filter((c) => urlExtension(c) !== remembered)];
}
