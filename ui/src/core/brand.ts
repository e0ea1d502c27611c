// Brand marks: which icon under /icon/ stands for a provider, catalogue or service name,
// and which resolution mark stands for a stream quality text.

/** Brand keys in table order; each mark is /icon/<key>.png. */
export const BRAND_KEYS = [
  "alldebrid", "realdebrid", "premiumize", "torbox", "debridlink", "easydebrid", "offcloud", "debrider",
  "torrin", "orion", "trakt", "simkl", "jellyfin", "emby", "netflix", "disney", "hbo", "hulu", "prime",
  "paramount", "peacock", "apple", "amc", "crunchyroll", "bollywood", "hollywood", "japanese", "korean",
  "chinese", "british", "brazilian", "french", "latin", "russia", "turkey", "discord", "reddit", "telegram",
  "google", "discovery",
] as const;

export const BRAND_ALIASES: Readonly<Record<string, string>> = {
  rd: "realdebrid",
  ad: "alldebrid",
  pm: "premiumize",
  orionoid: "orion",
  amazon: "prime",
  amazonprime: "prime",
  primevideo: "prime",
  disneyplus: "disney",
  hbomax: "hbo",
  appletv: "apple",
  traktv: "trakt",
  russian: "russia",
};

const BRAND_SET: ReadonlySet<string> = new Set(BRAND_KEYS);

// The page files hold Google's mark as google_icon.png; the key resolves to that file.
const BRAND_FILES: Readonly<Record<string, string>> = { google: "google_icon" };

// Keys longest first; keys of equal length keep their table order (the sort is stable).
const KEYS_LONGEST_FIRST = [...BRAND_KEYS].sort((a, b) => b.length - a.length);

function iconOf(key: string): string {
  return `/icon/${BRAND_FILES[key] ?? key}.png`;
}

function lookup(word: string): string | null {
  const key = BRAND_ALIASES[word] ?? word;
  return BRAND_SET.has(key) ? key : null;
}

/** The brand mark's path for a name, or null. */
export function brandIconFor(name: string | null | undefined): string | null {
  const lower = (name ?? "").toLowerCase();
  const n = lower.replace(/[^a-z0-9]/g, "");
  if (!n) return null;
  const whole = lookup(n);
  if (whole) return iconOf(whole);
  for (const word of lower.split(/[^a-z0-9]+/)) {
    if (!word) continue;
    const hit = lookup(word);
    if (hit) return iconOf(hit);
  }
  for (const key of KEYS_LONGEST_FIRST) {
    if (key.length >= 4 && n.startsWith(key)) return iconOf(key);
  }
  return null;
}

/** The resolution mark for a stream quality text, or null. */
export function qualityIconFor(quality: string | null | undefined): string | null {
  const q = (quality ?? "").toLowerCase();
  if (q === "" || q === "—" || q === "http" || q === "debrid") return null;
  if (q.includes("2160") || q.includes("4k") || q.includes("uhd")) return "/icon/hd4k.png";
  if (q.includes("1080")) return "/icon/hd1080.png";
  if (q.includes("720")) return "/icon/hd720.png";
  if (q.includes("480") || /(^|[^a-z0-9])sd([^a-z0-9]|$)/.test(q)) return "/icon/sd480.png";
  return null;
}

export const PICTURE_ERROR = "/icon/picture_error.png";

/**
 * The shared load-error rule of posters and artwork: the first failure swaps in the error
 * picture and marks the element, so a failing replacement is not handled again.
 */
export function handlePictureError(img: HTMLImageElement): void {
  if (img.dataset.fallback === "1") return;
  img.dataset.fallback = "1";
  // A size list would still win over the replaced address.
  img.removeAttribute("srcset");
  img.src = PICTURE_ERROR;
}
