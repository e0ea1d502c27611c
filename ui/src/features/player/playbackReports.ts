// What the player screen reports while a title plays: watch progress to the account, and the
// link that played steadily to the last-link cache.

import { postProgress, type ProgressPost } from "../browse/homeFeed";
import { currentRules } from "../streams/earlyLookup";
import { rulesFingerprint } from "../streams/sourceRules";
import { playbackLastLinkPut } from "../streams/streams";
import type { ControllerState } from "./controllerState";
import { leavingPercent, watchPercent } from "./playerRoute";

export interface ReportTitle {
  tmdb: string | null;
  imdb: string | null;
  series: boolean;
  season: number;
  episode: number;
  live: boolean;
}

type Post = (post: ProgressPost) => Promise<void>;

/** The progress posts of one screen: only with a tmdb id and never for live. */
export class ProgressReporter {
  private started = false;
  private lastPosted = 0;
  /** The last state of this title's stream observed: what an episode left in place had reached. */
  private seen: Pick<ControllerState, "position" | "duration"> = { position: 0, duration: 0 };

  constructor(private readonly title: ReportTitle, private readonly post: Post = postProgress) {}

  private get active(): boolean {
    return Boolean(this.title.tmdb) && !this.title.live;
  }

  private send(progress: number, action: "start" | "pause" | "stop"): void {
    if (!this.active) return;
    this.lastPosted = progress;
    const t = this.title;
    void this.post({ mediaType: t.series ? "series" : "movie", tmdb: t.tmdb, imdb: t.imdb, season: t.season, episode: t.episode, progress, action }).catch(
      (e) => console.warn("progress post failed", e),
    );
  }

  /** Every state change: "start" once, when the duration is known and the position passes 0.5 s. */
  observe(s: Pick<ControllerState, "position" | "duration">): void {
    this.seen = { position: s.position, duration: s.duration };
    if (this.started || !(s.duration > 0) || !(s.position > 0.5)) return;
    this.started = true;
    this.send(Math.max(1, watchPercent(s.position, s.duration)), "start");
  }

  /**
   * A post of the percent at `position`, only while the duration is known: before it (nothing
   * plays yet, or the source is still looked up) the percent would read 0, and a post of 0
   * removes the title's resume point and its Continue Watching entry.
   */
  private sendAt(position: number, duration: number, action: "start" | "pause" | "stop"): void {
    if (duration > 0) this.send(watchPercent(position, duration), action);
  }

  /** After the Play / Pause toggle; `wasPaused` is the state before it. */
  toggled(wasPaused: boolean, s: Pick<ControllerState, "position" | "duration">): void {
    this.sendAt(s.position, s.duration, wasPaused ? "start" : "pause");
  }

  stopped(s: Pick<ControllerState, "position" | "duration">): void {
    this.sendAt(s.position, s.duration, "stop");
  }

  seeked(target: number, duration: number): void {
    this.sendAt(target, duration, "pause");
  }

  /**
   * Another title, season or episode takes the screen's place (Next, the end, a link, Back):
   * the stream is already stopped or gone, so the leaving percent is the one last observed.
   */
  leftInPlace(): void {
    this.left(this.seen);
  }

  left(s: Pick<ControllerState, "position" | "duration">): void {
    const percent = leavingPercent(s.position, s.duration) || this.lastPosted;
    if (percent > 0) this.send(percent, "pause");
  }
}

/** Plays steadily: the condition for remembering the link and prefetching the next episode. */
export function playsSteadily(s: ControllerState, seekPending: boolean): boolean {
  return (
    !s.isLive &&
    s.timeToFirstFrameMs !== null &&
    !s.paused &&
    !s.buffering &&
    !s.ended &&
    s.position > 1 &&
    s.duration > 1 &&
    !seekPending
  );
}

export interface PlayingSource {
  url: string;
  headers: Record<string, string>;
  kind: string;
  candidates: string[];
  title: string | null;
}

/** Stores the source that played; resolves false when it is not a web link. */
export async function rememberLastLink(
  title: ReportTitle,
  source: PlayingSource,
  routeProvider: string | null,
  screenTitle: string,
  put = playbackLastLinkPut,
): Promise<boolean> {
  if (!/^http/i.test(source.url)) return false;
  const lane = source.kind === "PLAYLIST" ? "playlist" : "addon";
  const rules = await currentRules();
  await put({
    type: title.series ? "tv" : "movie",
    tmdb: title.tmdb,
    imdb: title.imdb,
    season: title.season,
    episode: title.episode,
    fingerprint: rulesFingerprint(rules),
    url: source.url,
    headers: Object.keys(source.headers).length > 0 ? source.headers : null,
    candidates: source.candidates,
    provider: routeProvider || lane,
    lane,
    title: source.title || screenTitle,
    id: lane === "playlist" ? source.url : `last:${lane}`,
  });
  return true;
}
