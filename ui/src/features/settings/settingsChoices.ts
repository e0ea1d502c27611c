// The fixed choices the settings screens offer.

import type { Choice } from "./controls";

export const SELECTION_MODES = [
  { value: "manual", label: "Manual", hint: "Try playlist streams before add-ons." },
  { value: "best", label: "Best", hint: "Prefer higher resolution and common codecs." },
  { value: "custom", label: "Custom", hint: "Best, limited by the filters below." },
];

export const VIDEO_FILTERS: Choice[] = [
  { value: "4k", label: "4K" },
  { value: "1080", label: "1080p" },
  { value: "720", label: "720p" },
  { value: "hdr", label: "HDR" },
  { value: "dv", label: "Dolby Vision" },
  { value: "h264", label: "H.264" },
  { value: "h265", label: "H.265" },
  { value: "av1", label: "AV1" },
];

export const AUDIO_FILTERS: Choice[] = [
  { value: "aac", label: "AAC" },
  { value: "dd", label: "Dolby Digital" },
  { value: "truehd", label: "TrueHD" },
  { value: "dts", label: "DTS" },
  { value: "dtshd", label: "DTS-HD" },
  { value: "atmos", label: "Atmos" },
];

/** Size limits; the empty value is "No limit". */
export const FILE_SIZE_LIMITS: Choice[] = [
  { value: "", label: "No limit" },
  { value: "1024", label: "1 GB" },
  { value: "2048", label: "2 GB" },
  { value: "4096", label: "4 GB" },
  { value: "8192", label: "8 GB" },
  { value: "15360", label: "15 GB" },
  { value: "25600", label: "25 GB" },
];

export const LANE_LABELS: Record<string, string> = { playlist: "Playlist", addon: "Add-on" };

export const BROWSE_SORTS: Choice[] = [
  { value: "popularity.desc", label: "Popular" },
  { value: "vote_average.desc", label: "Top rated" },
  { value: "release_date.desc", label: "Newest" },
];

const LANGUAGES: Choice[] = [
  { value: "en", label: "English" },
  { value: "vi", label: "Vietnamese" },
  { value: "es", label: "Spanish" },
  { value: "fr", label: "French" },
  { value: "de", label: "German" },
  { value: "pt", label: "Portuguese" },
  { value: "ja", label: "Japanese" },
  { value: "ko", label: "Korean" },
  { value: "zh", label: "Chinese" },
];

export const SUBTITLE_LANGUAGES: Choice[] = [{ value: "", label: "None" }, ...LANGUAGES];

export const AUDIO_LANGUAGES: Choice[] = [
  { value: "", label: "Default" },
  { value: "system", label: "Match this device" },
  { value: "original", label: "Original language" },
  ...LANGUAGES,
];

export const SECONDARY_AUDIO_LANGUAGES: Choice[] = [{ value: "", label: "Off" }, ...LANGUAGES];

export const FONTS: Choice[] = ["Segoe UI", "Arial", "Verdana", "Georgia", "Courier New"].map((f) => ({ value: f, label: f }));

export const LIVE_SORTS: Choice[] = [
  { value: "source", label: "Playlist order" },
  { value: "az", label: "A–Z" },
];
