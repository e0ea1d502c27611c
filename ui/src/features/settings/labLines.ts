// The lines of the lab screen built from measurements, and the live stress run.

import type { PingAnswer, PingBenchmark } from "../../shared/bridge";
import { ERROR_SOURCE, loadChannelList, type ChannelList, type LiveChannel } from "../live/channelList";

const ms = (value: number) => value.toFixed(2);

export function pingLine(answer: PingAnswer, roundtripMs: number): string {
  return `Last ping: ok=${answer.ok} roundtrip=${ms(roundtripMs)}ms`;
}

export function benchLine(bench: PingBenchmark): string {
  return `Latency bench: avg=${ms(bench.avgMs)} min=${ms(bench.minMs)} max=${ms(bench.maxMs)}`;
}

export const STRESS_SWITCHES = 20;

/**
 * The channels a stress run switches through, from the live screen's channel loader (so the
 * sample channels serve in mock data mode); a failed load fails with its text.
 */
export async function stressChannels(load: () => Promise<ChannelList> = loadChannelList): Promise<LiveChannel[]> {
  const list = await load();
  if (list.source === ERROR_SOURCE) throw list.message ?? "Could not load channels";
  return list.channels;
}

/** The channel of switch n (0-based), cycling through the list. */
export function stressChannel<T>(channels: readonly T[], n: number): T {
  return channels[n % channels.length];
}

export function stressDoneLine(loadTimesMs: readonly number[]): string {
  const avg = loadTimesMs.length ? loadTimesMs.reduce((a, b) => a + b, 0) / loadTimesMs.length : 0;
  return `Done · avg load call ${Math.round(avg)} ms (${loadTimesMs.length} switches)`;
}

export const LIVE_NEEDS_SOURCE = "Live channels need an account with a Media Source.";

/** What the live switching run uses; the screen passes the play gate, the live list and the player controller. */
export interface StressDeps<C> {
  gate: () => Promise<{ kind: "allowed" } | { kind: "where-to-watch" } | { kind: "error"; text: string }>;
  channels: () => Promise<C[]>;
  load: (channel: C) => Promise<void>;
  wait: (ms: number) => Promise<void>;
  now: () => number;
  /** False once the screen closed: the run stops. */
  alive: () => boolean;
  show: (line: string) => void;
}

export const SWITCH_WAIT_MS = 1500;

/**
 * Switches live channels 20 times, cycling through the list, and reports the average time
 * from each load call to the end of its wait. The play gate comes first: without its
 * permission no channel list is read.
 */
export async function runLiveStress<C extends { name: string }>(deps: StressDeps<C>): Promise<void> {
  deps.show("Loading channels…");
  const gate = await deps.gate();
  if (gate.kind !== "allowed") {
    deps.show(gate.kind === "error" ? gate.text : LIVE_NEEDS_SOURCE);
    return;
  }
  if (!deps.alive()) return;
  const channels = await deps.channels();
  if (!channels.length) {
    deps.show("No channels to stress-test");
    return;
  }
  const times: number[] = [];
  for (let n = 0; n < STRESS_SWITCHES && deps.alive(); n++) {
    const channel = stressChannel(channels, n);
    deps.show(`Switch ${n + 1}/${STRESS_SWITCHES}: ${channel.name}`);
    const start = deps.now();
    await deps.load(channel);
    await deps.wait(SWITCH_WAIT_MS);
    times.push(deps.now() - start);
  }
  if (deps.alive()) deps.show(stressDoneLine(times));
}
