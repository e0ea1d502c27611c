// A modal dialog drawn over the page: the page behind is inert and cannot scroll, Tab and
// Shift+Tab stay inside, Escape and a press on the backdrop ask to close. With dialogs over
// dialogs, the keys belong to the one opened last (the top one): one Escape closes it only.

import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

const FOCUSABLE = "input:not([disabled]), button:not([disabled]), a[href], textarea:not([disabled]), select:not([disabled])";

let openCount = 0;
let savedOverflow = "";

function coverPage(): void {
  if (openCount++ > 0) return;
  document.getElementById("root")?.setAttribute("inert", "");
  savedOverflow = document.body.style.overflow;
  document.body.style.overflow = "hidden";
}

function uncoverPage(): void {
  if (--openCount > 0) return;
  document.getElementById("root")?.removeAttribute("inert");
  document.body.style.overflow = savedOverflow;
}

// The open dialogs, the one opened last at the end.
const openDialogs: object[] = [];

/** Whether a modal dialog is drawn over the page; the page's own shortcuts rest meanwhile. */
export function modalOpen(): boolean {
  return openCount > 0;
}

export interface ModalProps {
  /** Accessible name of the dialog. */
  label: string;
  /** Called for Escape and a press on the backdrop. */
  onClose: () => void;
  /** Escape and the backdrop do nothing while set. */
  locked?: boolean;
  /** Each change moves the focus to the element marked data-autofocus, else the first control. */
  focusSignal?: unknown;
  className?: string;
  role?: "dialog" | "alertdialog";
  children: ReactNode;
}

export function Modal({ label, onClose, locked = false, focusSignal, className, role = "dialog", children }: ModalProps) {
  const cardRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const lockedRef = useRef(locked);
  lockedRef.current = locked;

  useEffect(() => {
    coverPage();
    return uncoverPage;
  }, []);

  useEffect(() => {
    const card = cardRef.current;
    if (!card) return;
    const marked = card.querySelector<HTMLElement>("[data-autofocus]:not([disabled])");
    (marked ?? card.querySelector<HTMLElement>(FOCUSABLE))?.focus();
  }, [focusSignal]);

  useEffect(() => {
    const self = {};
    openDialogs.push(self);
    const onKey = (e: KeyboardEvent) => {
      const card = cardRef.current;
      if (!card || openDialogs[openDialogs.length - 1] !== self) return;
      if (e.key === "Escape") {
        e.preventDefault();
        if (!lockedRef.current) closeRef.current();
        return;
      }
      if (e.key !== "Tab") return;
      const items = [...card.querySelectorAll<HTMLElement>(FOCUSABLE)];
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const at = items.indexOf(document.activeElement as HTMLElement);
      const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at < 0 || at === items.length - 1 ? 0 : at + 1;
      e.preventDefault();
      items[next].focus();
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      openDialogs.splice(openDialogs.indexOf(self), 1);
    };
  }, []);

  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !lockedRef.current) closeRef.current();
      }}
    >
      <div ref={cardRef} className={`modal ${className ?? ""}`} role={role} aria-modal="true" aria-label={label}>
        {children}
      </div>
    </div>,
    document.body,
  );
}
