// The rules behind the settings screens, apart from React: what a change does to a stored
// record, what a control may show, and the texts built from native answers.

import type { CatalogLayout, ContentRecord, DeviceAvRecord, PlaybackRecord, SubtitleRecord } from "../../shared/prefs";
import type { PageSession } from "../../shared/session";
import type { AppInfo } from "../../shared/shell";
import { catalogueRows } from "../browse/rows";
import { normalisedStyle } from "../player/trackPreferences";
import type { CatalogRow } from "../browse/catalog";
import type { AddonRow } from "../mediaSources/mediaSources";
import type { PlaylistRow } from "../playlists/playlists";

// ---- lists ---------------------------------------------------------------------------------

/** The list with the entry at `index` moved one place up (-1) or down (+1); out of range, unchanged. */
export function moveEntry<T>(list: readonly T[], index: number, step: -1 | 1): T[] {
  const next = [...list];
  const target = index + step;
  if (index < 0 || index >= list.length || target < 0 || target >= list.length) return next;
  [next[index], next[target]] = [next[target], next[index]];
  return next;
}

// ---- playback ------------------------------------------------------------------------------

/** Auto Play is on unless the record turns it off; a press stores the opposite. */
export function autoPlayOn(record: PlaybackRecord): boolean {
  return record.autoPlay !== false;
}

/** The selection mode shown: the stored one, "best" when unset. */
export function selectionModeOf(record: PlaybackRecord): string {
  return record.selectionMode || "best";
}

/** The playback record with a filter id checked (appended once) or unchecked (removed). */
export function withFilter(record: PlaybackRecord, id: string, checked: boolean): PlaybackRecord {
  const rest = record.filters.filter((f) => f !== id);
  return { ...record, filters: checked ? [...rest, id] : rest };
}

/** The playback record with a size limit; null ("No limit") leaves no maxFileSizeMb at all. */
export function withMaxFileSize(record: PlaybackRecord, megabytes: number | null): PlaybackRecord {
  const next: PlaybackRecord = { ...record };
  delete next.maxFileSizeMb;
  if (megabytes !== null) next.maxFileSizeMb = megabytes;
  return next;
}

/** The lanes in priority order: the stored order when it has any, else playlist then add-on. */
export function gateOrderOf(record: PlaybackRecord): string[] {
  return record.gateOrder.length ? [...record.gateOrder] : ["playlist", "addon"];
}

/**
 * How many stream sources the account has: its active playlists enabled as media sources and
 * its active add-ons (not account rows) that give streams. A list that failed counts as empty.
 */
export function streamSourceCount(playlists: readonly PlaylistRow[] | null, addons: readonly AddonRow[] | null): number {
  const lists = (playlists ?? []).filter((p) => p.isActive && p.enabledAsMediaSource).length;
  const streams = (addons ?? []).filter(
    (a) =>
      a.isActive &&
      a.source !== "account" &&
      ((a.resources ?? []).some((r) => r.toLowerCase() === "stream") ||
        a.source === "sync" ||
        (a.kind ?? "").toLowerCase().includes("stream")),
  ).length;
  return lists + streams;
}

// ---- content -------------------------------------------------------------------------------

export const MAX_BLOCKED_GENRES = 3;
export const TOO_MANY_GENRES = "At most 3 blocked genres.";

export type GenreKind = "movie" | "tv";

/** A genre block toggled: the record to store, or the refusal text when a fourth would be blocked. */
export function toggleBlockedGenre(
  record: ContentRecord,
  kind: GenreKind,
  genreId: number,
): { record: ContentRecord } | { refused: string } {
  const member = kind === "movie" ? "blockedMovieGenreIds" : "blockedTvGenreIds";
  const list = record[member];
  if (list.includes(genreId)) return { record: { ...record, [member]: list.filter((g) => g !== genreId) } };
  const distinct = new Set([...record.blockedMovieGenreIds, ...record.blockedTvGenreIds, genreId]);
  if (distinct.size > MAX_BLOCKED_GENRES) return { refused: TOO_MANY_GENRES };
  return { record: { ...record, [member]: [...list, genreId] } };
}

/** The Safety switch: always on and locked for a kids profile, else on unless hideAdult is false. */
export function safetyOf(kids: boolean, record: ContentRecord): { on: boolean; disabled: boolean } {
  return { on: kids || record.hideAdult !== false, disabled: kids };
}

// ---- subtitles -----------------------------------------------------------------------------

export interface StepperLimits {
  min: number;
  max: number;
  step: number;
}

export const SIZE_LIMITS: StepperLimits = { min: 50, max: 200, step: 5 };
export const OFFSET_LIMITS: StepperLimits = { min: -20, max: 150, step: 5 };

/** A stepper's next value: one step in the direction, held within the limits. */
export function stepValue(value: number, direction: -1 | 1, limits: StepperLimits): number {
  return Math.min(limits.max, Math.max(limits.min, value + direction * limits.step));
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** The colour a picker can show: the stored one in "#rrggbb" form, else white. */
export function pickerColour(stored: unknown): string {
  return typeof stored === "string" && HEX_COLOUR.test(stored) ? stored : "#ffffff";
}

export interface PreviewStyle {
  fontFamily: string;
  fontSize: string;
  color: string;
  fontWeight: number;
  fontStyle: "italic" | "normal";
  background: string;
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

/** How the preview line draws a subtitle style. */
export function previewStyleOf(style: Record<string, unknown>): PreviewStyle {
  return {
    fontFamily: textOr(style.font, "Segoe UI"),
    fontSize: `${(numberOr(style.sizePercent, 100) / 100) * 1.05}rem`,
    color: textOr(style.color, "#ffffff"),
    fontWeight: style.bold === true ? 700 : 400,
    fontStyle: style.italic === true ? "italic" : "normal",
    background: style.backgroundOn === true ? textOr(style.background, "#00000080") : "transparent",
  };
}

/** The background a style stores while its background is off (fully transparent). */
const BACKGROUND_OFF = "#00000000";

/**
 * The style with one member changed, through the player's style normalisation (size in whole
 * steps within its limits, the engine's size to match, the background as the player draws it).
 * Turning the background on after it was off drops the stored transparent colour, so the
 * default background shows instead of an invisible one.
 */
export function withStyleMember(style: Record<string, unknown>, member: string, value: unknown): Record<string, unknown> {
  const next: Record<string, unknown> = { ...style, [member]: value };
  if (member === "backgroundOn" && value === true && next.background === BACKGROUND_OFF) delete next.background;
  return normalisedStyle(next);
}

// ---- audio ---------------------------------------------------------------------------------

/** The amplification shown: rounded and held to 0..5 dB. */
export function amplificationShown(value: unknown): number {
  return Math.min(5, Math.max(0, Math.round(numberOr(value, 0))));
}

/** The hardware decoding choice shown: "off" only when stored so, else "auto". */
export function decodingOf(av: DeviceAvRecord): "auto" | "off" {
  return av.hwdec === "off" ? "off" : "auto";
}

/** A language choice as stored: trimmed, an empty one as null. */
export function languageChoice(value: string): string | null {
  const v = value.trim();
  return v ? v : null;
}

/**
 * The profile's subtitle record after the one-time move of the device's preferred audio
 * language into it; `changed` says whether it must be written.
 */
export function migrateAudioLanguage(
  subtitle: SubtitleRecord,
  av: DeviceAvRecord,
): { record: SubtitleRecord; changed: boolean } {
  if (subtitle.audioLangMigrated) return { record: subtitle, changed: false };
  const record: SubtitleRecord = { ...subtitle, audioLangMigrated: true };
  if (!subtitle.preferredAudioLang && av.preferredAudioLang) record.preferredAudioLang = av.preferredAudioLang;
  return { record, changed: true };
}

// ---- hub, storage and about ----------------------------------------------------------------

/** The hub's status line for the page session. */
export function hubStatusLine(session: PageSession | null): string {
  if (session?.sessionKind === "guest") return `Guest · ${session.profileName || "Profile"}`;
  if (session && session.sessionKind === "account") {
    return [session.email || session.displayName, session.profileName].filter((p) => p).join(" · ");
  }
  return "Not signed in";
}

export function clearedText(removed: number): string {
  return `Cleared ${removed} cached file(s). Fresh data loads on next browse.`;
}

function mpvLine(info: AppInfo): string {
  if (info.mpvAvailable) {
    const hint = info.mpvPathHint ? ` · ${info.mpvPathHint}` : "";
    return `available (${info.mpvSource || "?"}${hint})`;
  }
  if (info.platform === "windows") return "missing — run scripts/setup-mpv.ps1";
  if (info.platform === "macos" || info.platform === "linux") return "missing — player runtime is not in this install";
  return "not used yet";
}

/** The six lines of the About block; "…" for what is not known yet. */
export function aboutLines(info: AppInfo | null): string[] {
  const v = (value: unknown) => (value === undefined || value === null || value === "" ? "…" : String(value));
  return [
    `Version: ${v(info?.version)} (build ${v(info?.build)})`,
    `Platform: ${v(info?.platform)}`,
    `Engine: ${info ? info.engine || "mpv" : "…"}`,
    `Player host: ${v(info?.playerHost)}`,
    `In-app surface: ${info ? (info.inAppSurface ? "yes" : "no") : "…"}`,
    `MPV: ${info ? mpvLine(info) : "…"}`,
  ];
}

// ---- catalogue layout ----------------------------------------------------------------------

export interface CatalogLine {
  id: string;
  title: string;
  visible: boolean;
}

/**
 * The lines of the catalogue list: Home's catalogue rows, those the layout orders first (each
 * once), then the rest in Home order; hidden when the layout hides them.
 */
export function catalogLinesOf(rows: readonly { id: string; title?: string; items: unknown[] }[], layout: CatalogLayout): CatalogLine[] {
  const listed = catalogueRows(rows as CatalogRow[]);
  const byId = new Map(listed.map((r) => [r.id, r]));
  const orderedIds = [...new Set(layout.order.filter((id) => byId.has(id)))];
  const placed = new Set(orderedIds);
  const ids = [...orderedIds, ...listed.map((r) => r.id).filter((id) => !placed.has(id))];
  const hidden = new Set(layout.hidden);
  return ids.map((id) => ({ id, title: byId.get(id)?.title || id, visible: !hidden.has(id) }));
}

/** The layout to store for the lines as shown. */
export function layoutOfLines(lines: readonly CatalogLine[]): CatalogLayout {
  return { order: lines.map((l) => l.id), hidden: lines.filter((l) => !l.visible).map((l) => l.id) };
}
