// What the player screen reads from its route and works out from the controller's state:
// the parameters, heading, descriptor, percents, resume target, texts, the next-episode
// route and the playback stash the home screen's now-playing bar reads.

import { sessionKeys, sessionStore } from "../../shared/storageKeys";
import { playableDescriptor, type PlayableDescriptor } from "../streams/sourceRules";
import type { Track } from "./controllerState";
import { urlDigest } from "./urlHash";

export interface PlayerParams {
  url: string | null;
  title: string;
  itemId: string | null;
  sourceId: string | null;
  tmdb: string | null;
  imdb: string | null;
  series: boolean;
  season: number;
  episode: number;
  year: number | null;
  kind: string | null;
  provider: string | null;
  start: number | null;
  resumePct: number | null;
  headers: Record<string, string> | null;
  candidates: string[];
  fmtKey: string | null;
  poster: string | null;
  backdrop: string | null;
  logo: string | null;
  early: boolean;
  /** Set by a return from the home screen: the digest of the url that was playing. */
  resume: string | null;
}

const text = (q: URLSearchParams, k: string) => {
  const v = q.get(k);
  return v && v.trim() ? v : null;
};
const num = (q: URLSearchParams, k: string) => {
  const v = q.get(k);
  if (v === null || v.trim() === "") return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

function jsonObject(v: string | null): Record<string, string> | null {
  if (!v) return null;
  try {
    const parsed = JSON.parse(v);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, string>) : null;
  } catch {
    return null;
  }
}

function jsonTexts(v: string | null): string[] {
  if (!v) return [];
  try {
    const parsed = JSON.parse(v);
    return Array.isArray(parsed) ? parsed.filter((c): c is string => typeof c === "string" && c.trim().length > 0) : [];
  } catch {
    return [];
  }
}

export function readPlayerParams(q: URLSearchParams): PlayerParams {
  return {
    url: text(q, "url"),
    title: (q.get("title") ?? "").trim() || "Playback",
    itemId: text(q, "itemId"),
    sourceId: text(q, "sourceId"),
    tmdb: text(q, "tmdb"),
    imdb: text(q, "imdb"),
    series: q.get("type") === "series",
    season: num(q, "season") ?? 1,
    episode: num(q, "episode") ?? 1,
    year: num(q, "year"),
    kind: text(q, "kind"),
    provider: text(q, "provider"),
    start: num(q, "start"),
    resumePct: num(q, "resumePct"),
    headers: jsonObject(q.get("headers")),
    candidates: jsonTexts(q.get("candidates")),
    fmtKey: text(q, "fmtKey"),
    poster: text(q, "poster"),
    backdrop: text(q, "backdrop"),
    logo: text(q, "logo"),
    early: q.get("early") === "1",
    resume: text(q, "resume"),
  };
}

/** What the screen plays: a change of it is another title, season or episode. */
export function titleKeyOf(p: Pick<PlayerParams, "itemId" | "tmdb" | "imdb" | "series" | "season" | "episode">): string {
  return `${p.itemId}|${p.tmdb}|${p.imdb}|${p.series}|${p.season}|${p.episode}`;
}

export function playerHeading(p: Pick<PlayerParams, "title" | "series" | "season" | "episode">): string {
  return p.series ? `${p.title} · S${p.season} E${p.episode}` : p.title;
}

export function routeDescriptor(p: PlayerParams): PlayableDescriptor | null {
  if (!p.url) return null;
  return playableDescriptor({
    url: p.url,
    headers: p.headers,
    kind: p.kind,
    provider: p.provider,
    title: p.title,
    startPositionSec: p.start,
    isLive: p.kind === "LIVE",
    candidates: p.candidates,
    formatMemoryKey: p.fmtKey,
  });
}

export function watchPercent(position: number, duration: number): number {
  return duration > 0 ? Math.round((position / duration) * 100) : 0;
}

export function leavingPercent(position: number, duration: number): number {
  if (!(duration > 1 && position > 0.5)) return 0;
  return Math.min(100, Math.max(0, Math.round((position / duration) * 100)));
}

/** The resume seek target for a known duration, or null. */
export function resumeTarget(start: number | null, resumePct: number | null, duration: number): number | null {
  if (start !== null && start > 0.5 && start < duration - 0.5) return start;
  if (resumePct === null) return null;
  const at = Math.max(0, Math.min((resumePct / 100) * duration, duration - 30));
  return at > 0.5 ? at : null;
}

export type ResumeStep = { kind: "done" } | { kind: "seek"; to: number } | { kind: "wait" };

/** One look at the resume seek: done when the engine already started near the target. */
export function resumeStep(target: number | null, position: number, duration: number): ResumeStep {
  if (target === null) return { kind: "done" };
  if (position >= 1 && Math.abs(position - target) <= 45) return { kind: "done" };
  if (position < Math.max(2, 0.35 * target)) return { kind: "seek", to: Math.min(target, duration - 1) };
  return { kind: "wait" };
}

export function clockText(seconds: number | null | undefined): string {
  const s = typeof seconds === "number" && Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

export interface StatusInputs {
  buffering: boolean;
  attempt: { layer: "source" | "format"; index: number; total: number } | null;
  debrid: boolean;
  finding: boolean;
}

export function statusLine(s: StatusInputs): string | null {
  if (s.attempt) return `Trying ${s.attempt.layer} ${s.attempt.index}/${s.attempt.total}…`;
  if (s.debrid) return "Resolving Debrid…";
  if (s.finding) return "Finding a source…";
  if (s.buffering) return "Buffering…";
  return null;
}

export function trackLabel(t: Track): string {
  const parts = [t.lang, t.title, t.codec].filter((p): p is string => Boolean(p));
  if (t.forced && t.type !== "audio") parts.push("Forced");
  if (parts.length > 0) return parts.join(" · ");
  return `${t.type === "audio" ? "Audio " : "Sub "}${t.id}`;
}

export function hintLine(live: boolean, startPositionSec: number | null | undefined): string {
  const base = live ? "F fullscreen · Esc exit · Space · M · [/] audio · c/v sub" : "F fullscreen · Esc exit · Space · ←/→ · M · [/] audio · c/v sub";
  return startPositionSec && startPositionSec > 0.5 ? `${base} · Resume ${clockText(startPositionSec)}` : base;
}

const DROPPED_FOR_NEXT = ["url", "start", "resumePct", "headers", "candidates", "kind", "resume"];

/** The route of the next episode: the same title, early lookup, no link of this one. */
export function nextEpisodePath(current: URLSearchParams, season: number, episode: number): string {
  const q = new URLSearchParams(current);
  for (const k of DROPPED_FOR_NEXT) q.delete(k);
  q.set("type", "series");
  q.set("season", String(season));
  q.set("episode", String(episode));
  q.set("early", "1");
  return `/player?${q.toString()}`;
}

// ---- playback stash ----------------------------------------------------------------------------

export interface PlaybackStash {
  returnPath: string;
  title: string;
  itemId: string | null;
}

/**
 * The route the now-playing bar returns to. The stream URL (which may carry a panel's
 * credentials) and its headers are not kept: the return names the playing stream by a digest,
 * and the controller, which still holds it, carries on.
 */
export function stashReturnPath(current: URLSearchParams, playingUrl: string): string {
  const q = new URLSearchParams(current);
  for (const k of ["url", "headers", "candidates"]) q.delete(k);
  q.set("resume", urlDigest(playingUrl));
  return `/player?${q.toString()}`;
}

export const playbackStash = {
  write(stash: PlaybackStash): void {
    sessionStore.set(sessionKeys.homePlaybackStash, JSON.stringify(stash));
  },
  remove(): void {
    sessionStore.remove(sessionKeys.homePlaybackStash);
  },
  read(): PlaybackStash | null {
    try {
      const v = JSON.parse(sessionStore.get(sessionKeys.homePlaybackStash) ?? "null");
      return v && typeof v.returnPath === "string" ? (v as PlaybackStash) : null;
    } catch {
      return null;
    }
  },
};

/** What the home screen's now-playing bar does with the stash and the controller's state. */
export function nowPlayingView(
  stash: PlaybackStash | null,
  state: { url: string | null; ended: boolean; isLive: boolean; position: number; duration: number },
): { show: boolean; dropStash: boolean; fraction: number; time: string } {
  const over = !state.url || state.ended;
  const fraction = state.duration > 0 ? Math.min(1, Math.max(0, state.position / state.duration)) : 0;
  return {
    show: Boolean(stash) && !over && !state.isLive,
    dropStash: Boolean(stash) && over,
    fraction,
    time: `${clockText(state.position)} / ${clockText(state.duration)}`,
  };
}
