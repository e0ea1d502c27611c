// Where a title card leads: its detail screen.

export function detailRoute(id: string): string {
  return `/detail/${encodeURIComponent(id)}`;
}
