// The lines of the lab screen built from measurements.

import type { PingAnswer, PingBenchmark } from "../../shared/bridge";

const ms = (value: number) => value.toFixed(2);

export function pingLine(answer: PingAnswer, roundtripMs: number): string {
  return `Last ping: ok=${answer.ok} roundtrip=${ms(roundtripMs)}ms`;
}

export function benchLine(bench: PingBenchmark): string {
  return `Latency bench: avg=${ms(bench.avgMs)} min=${ms(bench.minMs)} max=${ms(bench.maxMs)}`;
}

export const STRESS_SWITCHES = 20;

/** The channel of switch n (0-based), cycling through the list. */
export function stressChannel<T>(channels: readonly T[], n: number): T {
  return channels[n % channels.length];
}

export function stressDoneLine(loadTimesMs: readonly number[]): string {
  const avg = loadTimesMs.length ? loadTimesMs.reduce((a, b) => a + b, 0) / loadTimesMs.length : 0;
  return `Done · avg load call ${Math.round(avg)} ms (${loadTimesMs.length} switches)`;
}
