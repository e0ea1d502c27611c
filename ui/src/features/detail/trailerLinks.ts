// The trailer video service's addresses for a video id: its watch page and its still image.

export const TRAILER_WATCH_PAGE = "https://www.youtube.com/watch?v=";
export const TRAILER_STILL_IMAGE = "https://i.ytimg.com/vi/{id}/hqdefault.jpg";

export function trailerPage(id: string): string {
  return TRAILER_WATCH_PAGE + encodeURIComponent(id);
}

export function trailerStill(id: string): string {
  return TRAILER_STILL_IMAGE.replace("{id}", encodeURIComponent(id));
}
