// The search shortcut: Ctrl+K (Cmd+K on Apple keyboards) focuses the search box on the search
// screen and opens the search screen elsewhere, unless focus is in another editable field or a
// dialog is open (leaving would drop the dialog's edits and the work it runs).

import { useEffect } from "react";
import { modalOpen } from "../../shared/components/Modal";
import { windowEvents } from "../../shared/storageKeys";

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey?: boolean;
}

export interface FocusedElement {
  tagName: string;
  type?: string;
  isContentEditable?: boolean;
  isSearchBox: boolean;
}

const TEXT_INPUTS = new Set(["", "text", "search", "email", "password", "url", "tel", "number"]);

function isEditable(el: FocusedElement | null): boolean {
  if (!el) return false;
  const tag = el.tagName.toUpperCase();
  if (tag === "TEXTAREA" || el.isContentEditable) return true;
  return tag === "INPUT" && TEXT_INPUTS.has((el.type ?? "").toLowerCase());
}

export function searchShortcutAction(
  key: ShortcutKey,
  focused: FocusedElement | null,
  onSearchRoute: boolean,
  dialogOpen = false,
): "focus" | "navigate" | null {
  if (key.key.toLowerCase() !== "k" || !(key.ctrlKey || key.metaKey) || key.altKey) return null;
  if (dialogOpen) return null;
  if (isEditable(focused) && !focused?.isSearchBox) return null;
  return onSearchRoute ? "focus" : "navigate";
}

/** The focused element as the shortcut sees it. */
export function focusedElement(doc: Document | undefined = globalThis.document): FocusedElement | null {
  const el = doc?.activeElement as HTMLElement | null | undefined;
  if (!el || el === doc?.body) return null;
  return {
    tagName: el.tagName,
    type: (el as HTMLInputElement).type,
    isContentEditable: el.isContentEditable,
    isSearchBox: el.getAttribute("data-search-box") === "1",
  };
}

/** Listens for the shortcut on the document while drawn; `openSearch` opens the search screen. */
export function useSearchShortcut(onSearchRoute: boolean, openSearch: () => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = searchShortcutAction(e, focusedElement(), onSearchRoute, modalOpen());
      if (!action) return;
      e.preventDefault();
      if (action === "focus") globalThis.dispatchEvent(new Event(windowEvents.searchFocus));
      else openSearch();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onSearchRoute, openSearch]);
}
