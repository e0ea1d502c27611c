// The guide's native answers for page tests.

/** A "live_epg_grid" answer with an empty row for each channel asked for. */
export function emptyGuideGrid({ channelIds }: Record<string, unknown>) {
  return {
    rows: (channelIds as string[]).map((channelId) => ({ channelId, programs: [], now: null, next: null, available: false })),
    windowStart: 0,
    windowEnd: 10_800,
    partial: false,
    message: null,
  };
}
