// The profile editor's rules, apart from its widgets: which PIN choices it offers, when
// "Save" is enabled, and which profile a creation made.

import { isValidPin } from "./avatars";
import type { PageProfile } from "./authApi";

export type PinIntent = "off" | "set" | "keep" | "change" | "remove";

export interface EditorForm {
  name: string;
  isKid: boolean;
  avatarId: string | null;
  pinIntent: PinIntent;
  currentPin: string;
  nextPin: string;
  confirmPin: string;
}

/** The profile being edited, or null when creating. */
export type EditorTarget = PageProfile | null;

export function initialForm(target: EditorTarget): EditorForm {
  return {
    name: target?.name ?? "",
    isKid: target?.isKid ?? false,
    avatarId: target?.avatarId ?? null,
    pinIntent: target?.pinProtected ? "keep" : "off",
    currentPin: "",
    nextPin: "",
    confirmPin: "",
  };
}

export interface EditorState {
  changed: boolean;
  pinChange: boolean;
  needsNew: boolean;
  needsCurrent: boolean;
  pinsValid: boolean;
  mismatch: boolean;
  canSave: boolean;
}

export function editorState(target: EditorTarget, form: EditorForm, busy: boolean): EditorState {
  const creating = target === null;
  const changed =
    creating ||
    form.name.trim() !== (target.name ?? "").trim() ||
    form.isKid !== target.isKid ||
    (form.avatarId ?? null) !== (target.avatarId ?? null);
  const pinChange = form.pinIntent === "set" || form.pinIntent === "change" || form.pinIntent === "remove";
  const needsNew = form.pinIntent === "set" || form.pinIntent === "change";
  const needsCurrent = !creating && target.pinProtected && (changed || pinChange);
  const pinsValid =
    (!needsNew || (isValidPin(form.nextPin) && form.nextPin === form.confirmPin)) &&
    (!needsCurrent || isValidPin(form.currentPin));
  const mismatch = needsNew && form.confirmPin !== "" && form.nextPin !== form.confirmPin;
  const canSave = (creating || changed || pinChange) && form.name.trim() !== "" && pinsValid && !busy;
  return { changed, pinChange, needsNew, needsCurrent, pinsValid, mismatch, canSave };
}

/**
 * The profile a creation made: the one id that is new when there is exactly one; else
 * among the new ids the first with the given name; else the first new id; else null.
 */
export function findCreatedProfile(before: PageProfile[], after: PageProfile[], name: string): PageProfile | null {
  const old = new Set(before.map((p) => p.id));
  const added = after.filter((p) => !old.has(p.id));
  if (added.length === 1) return added[0];
  const wanted = name.trim();
  return added.find((p) => (p.name ?? "").trim() === wanted) ?? added[0] ?? null;
}

/** The note after a successful edit. */
export function editNote(intent: PinIntent, name: string): string {
  if (intent === "remove") return `PIN removed from ${name}`;
  if (intent === "set" || intent === "change") return `PIN saved for ${name}`;
  return `Saved ${name}`;
}
