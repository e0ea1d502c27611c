// Shared listeners of the live events: one shell listener per event for the life of the
// page, fanning each payload out to the current subscribers.

import { errorText, listenEvent } from "../../shared/bridge";

export interface LivePrimaryChanged {
  playlistId: number;
  reason?: string;
}

export interface LivePlaylistReady {
  playlistId: number;
}

type Callback<T> = (payload: T) => void;

class FanOut<T> {
  private readonly subscribers = new Set<Callback<T>>();
  private listening = false;

  constructor(private readonly event: string) {}

  add(callback: Callback<T>): () => void {
    this.subscribers.add(callback);
    if (!this.listening) {
      this.listening = true;
      listenEvent<T>(this.event, (e) => {
        for (const cb of [...this.subscribers]) {
          // One subscriber's failure must not keep the payload from the others.
          try {
            cb(e.payload);
          } catch (err) {
            console.error("[Brivanta]", "live subscriber failed", this.event, err);
          }
        }
      }).catch((e: unknown) => {
        // Nothing listens now; the next subscriber tries again.
        this.listening = false;
        console.warn("[Brivanta]", "live listener failed", this.event, errorText(e));
      });
    }
    return () => {
      this.subscribers.delete(callback);
    };
  }
}

const primaryChanged = new FanOut<LivePrimaryChanged>("live-primary-changed");
const channelsReady = new FanOut<LivePlaylistReady>("live-channels-ready");
const epgReady = new FanOut<LivePlaylistReady>("live-epg-ready");

export function onLivePrimaryChanged(callback: Callback<LivePrimaryChanged>): () => void {
  return primaryChanged.add(callback);
}

export function onLiveChannelsReady(callback: Callback<LivePlaylistReady>): () => void {
  return channelsReady.add(callback);
}

export function onLiveEpgReady(callback: Callback<LivePlaylistReady>): () => void {
  return epgReady.add(callback);
}
