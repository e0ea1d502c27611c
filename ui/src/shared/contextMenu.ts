// The rules of the page's own context menu: which entries it offers and where it opens.

export type MenuEntry = "back" | "copy" | "refresh";

export const MENU_LABELS: Readonly<Record<MenuEntry, string>> = { back: "Back", copy: "Copy", refresh: "Refresh" };

export const MENU_WIDTH = 168;
export const MENU_ENTRY_HEIGHT = 36;
const MARGIN = 8;

/** Whether the history can go back: the router's index when it keeps one, else the length. */
export function canGoBack(historyState: unknown, historyLength: number): boolean {
  const idx = (historyState as { idx?: unknown } | null)?.idx;
  if (typeof idx === "number") return idx > 0;
  return historyLength > 1;
}

export function menuEntries(back: boolean, selectedText: string): MenuEntry[] {
  const entries: MenuEntry[] = [];
  if (back) entries.push("back");
  if (selectedText.trim() !== "") entries.push("copy");
  entries.push("refresh");
  return entries;
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

/** The menu's top-left corner for a pointer position, kept 8 px inside the window. */
export function menuPosition(
  x: number,
  y: number,
  windowWidth: number,
  windowHeight: number,
  entryCount: number,
): { left: number; top: number } {
  return {
    left: clamp(x, MARGIN, windowWidth - MENU_WIDTH - MARGIN),
    top: clamp(y, MARGIN, windowHeight - (MENU_ENTRY_HEIGHT * entryCount + 12) - MARGIN),
  };
}
