// The page's own context menu in place of the web view's.

import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useNavigate } from "react-router-dom";
import { canGoBack, MENU_LABELS, menuEntries, menuPosition, type MenuEntry } from "../contextMenu";

interface OpenMenu {
  left: number;
  top: number;
  entries: MenuEntry[];
  text: string;
}

function selectedText(): string {
  const el = document.activeElement;
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
    try {
      const { selectionStart: a, selectionEnd: b } = el;
      if (a !== null && b !== null && a !== b) return el.value.slice(a, b);
    } catch {
      // inputs without a selection (e.g. e-mail) throw here
    }
  }
  return document.getSelection()?.toString() ?? "";
}

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    document.execCommand("copy");
  }
}

export function AppContextMenu() {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const navigate = useNavigate();

  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      e.preventDefault();
      const text = selectedText();
      const entries = menuEntries(canGoBack(history.state, history.length), text);
      setMenu({ ...menuPosition(e.clientX, e.clientY, innerWidth, innerHeight, entries.length), entries, text });
    };
    document.addEventListener("contextmenu", onMenu, true);
    return () => document.removeEventListener("contextmenu", onMenu, true);
  }, []);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    const onDown = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    addEventListener("resize", close);
    addEventListener("blur", close);
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onDown, true);
    return () => {
      removeEventListener("resize", close);
      removeEventListener("blur", close);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onDown, true);
    };
  }, [menu]);

  if (!menu) return null;
  const run = (entry: MenuEntry) => {
    const text = menu.text;
    setMenu(null);
    if (entry === "back") navigate(-1);
    else if (entry === "copy") void copyText(text);
    else location.reload();
  };
  // Drawn outside the root so it also works while a dialog makes the root inert.
  return createPortal(
    <div ref={ref} className="context-menu" role="menu" style={{ left: menu.left, top: menu.top }}>
      {menu.entries.map((entry) => (
        <button key={entry} type="button" role="menuitem" onClick={() => run(entry)}>
          {MENU_LABELS[entry]}
        </button>
      ))}
    </div>,
    document.body,
  );
}
