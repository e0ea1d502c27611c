// Where a Play action leads: the title's source list for the chosen episode.

export function sourcesRoute(id: string, season?: number | null, episode?: number | null): string {
  return `/sources/${encodeURIComponent(id)}?season=${season ?? 1}&episode=${episode ?? 1}`;
}

export function detailRoute(id: string): string {
  return `/detail/${encodeURIComponent(id)}`;
}
