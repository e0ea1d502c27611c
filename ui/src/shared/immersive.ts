// The page's immersive mark: while a player fills the window the document element carries the
// class "immersive" and data-player-chrome="immersive"; the main layout's header, the screens'
// title rows and the toasts step aside while it is set.

const CLASS = "immersive";
const ATTRIBUTE = "data-player-chrome";

export function setImmersive(on: boolean): void {
  const root = globalThis.document?.documentElement;
  if (!root) return;
  root.classList.toggle(CLASS, on);
  if (on) root.setAttribute(ATTRIBUTE, CLASS);
  else root.removeAttribute(ATTRIBUTE);
}

export function isImmersive(root: Element | null = globalThis.document?.documentElement ?? null): boolean {
  return root?.getAttribute(ATTRIBUTE) === CLASS;
}

/** The attribute a watcher of the mark observes. */
export const IMMERSIVE_ATTRIBUTE = ATTRIBUTE;
