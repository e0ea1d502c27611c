// The one editor dialog of the profile management screen: creating and editing a profile,
// its PIN choices, and the delete confirmation.

import { useEffect, useState, type FormEvent } from "react";
import type { AvatarItem } from "./account";
import type { PageProfile } from "./authApi";
import { avatarForProfile, isValidPin } from "./avatars";
import { editorState, initialForm, type EditorForm, type PinIntent } from "./editorRules";
import { PinField, ProfileDialog, ProfileMark } from "./ProfileWidgets";
import { ErrorLine } from "../../shared/components/ErrorLine";

export interface ProfileEditorProps {
  /** The profile being edited, or null when creating. */
  target: PageProfile | null;
  avatars: AvatarItem[];
  profileCount: number;
  busy: boolean;
  notice: string | null;
  /** Hands the form to the screen; resolves with the error text to show, or null. */
  onSave: (form: EditorForm) => Promise<string | null>;
  onDelete: (pin: string | null) => Promise<string | null>;
  onCancel: () => void;
}

function Switch({ label, on, onToggle, disabled }: { label: string; on: boolean; onToggle: () => void; disabled?: boolean }) {
  return (
    <div className="switch-row">
      <span className="switch-row__label">{label}</span>
      <button type="button" role="switch" aria-checked={on} aria-label={label} className={`switch${on ? " switch--on" : ""}`} disabled={disabled} onClick={onToggle}>
        {on ? "On" : "Off"}
      </button>
    </div>
  );
}

export function ProfileEditor({ target, avatars, profileCount, busy, notice, onSave, onDelete, onCancel }: ProfileEditorProps) {
  const [form, setForm] = useState<EditorForm>(() => initialForm(target));
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [deletePin, setDeletePin] = useState("");
  // The editor can switch from creating to editing the profile just made; the form stays.
  const [focusSignal, setFocusSignal] = useState(0);
  useEffect(() => setFocusSignal((n) => n + 1), [confirming, target?.id]);

  const state = editorState(target, form, busy);
  const protectedEdit = target !== null && target.pinProtected;
  const chosenAvatar = avatarForProfile(form.avatarId, avatars);
  const pickable = avatars.filter((a) => (a.url ?? "").trim() !== "");
  const name = target?.name;
  const title = target === null ? "Create profile" : name ? `Edit ${name}` : "Edit profile";

  const set = (patch: Partial<EditorForm>) => setForm((f) => ({ ...f, ...patch }));
  const choosePin = (intent: PinIntent) => {
    set({ pinIntent: intent, nextPin: "", confirmPin: "" });
    setError(null);
  };

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!state.canSave) return;
    setError(null);
    setError(await onSave(form));
  };

  const confirmDelete = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || (protectedEdit && !isValidPin(deletePin))) return;
    setError(null);
    setError(await onDelete(protectedEdit ? deletePin : null));
  };

  // Nothing closes while a save or the delete runs: its answer belongs to this dialog.
  const close = () => {
    if (busy) return;
    if (confirming) {
      setConfirming(false);
      setError(null);
    } else if (!busy) onCancel();
  };

  const hero = (
    <div className="editor-hero">
      <ProfileMark avatar={chosenAvatar} name={form.name} className="editor-hero__mark" />
      {!confirming && pickable.length > 0 && <span className="muted">Select avatar</span>}
    </div>
  );

  if (confirming && target) {
    return (
      <ProfileDialog title={title} busy={busy} focusSignal={focusSignal} onClose={close}>
        <form className="profile-editor" onSubmit={confirmDelete}>
          {hero}
          <h2 className="modal__title">{`Delete ${target.name}?`}</h2>
          <p>This profile leaves the account. If it is the one in use, choose another profile before going Home.</p>
          {protectedEdit && <PinField label="PIN" value={deletePin} onChange={setDeletePin} autoFocus />}
          {error && <ErrorLine>{error}</ErrorLine>}
          <div className="modal__actions">
            <button
              type="submit"
              className="btn btn--danger"
              disabled={busy || (protectedEdit && !isValidPin(deletePin))}
              data-autofocus={protectedEdit ? undefined : ""}
            >
              Delete
            </button>
            <button type="button" className="btn" disabled={busy} onClick={close}>
              Cancel
            </button>
          </div>
        </form>
      </ProfileDialog>
    );
  }

  return (
    <ProfileDialog title={title} busy={busy} focusSignal={focusSignal} onClose={close}>
      <form className="profile-editor" onSubmit={save}>
        <h2 className="modal__title">{target === null ? "Create profile" : "Edit profile"}</h2>
        {hero}
        {pickable.length > 0 && (
          <div className="avatar-grid">
            {pickable.map((a, i) => {
              const chosen = form.avatarId === a.id;
              return (
                <button
                  key={a.id}
                  type="button"
                  className={`avatar-choice${chosen ? " avatar-choice--chosen" : ""}`}
                  aria-pressed={chosen}
                  aria-label={`Avatar ${i + 1}`}
                  onClick={() => set({ avatarId: chosen ? null : a.id })}
                >
                  <img src={avatarForProfile(a.id, avatars) ?? a.url} alt="" />
                </button>
              );
            })}
          </div>
        )}
        <div className="field">
          <label htmlFor="profile-name">Profile name</label>
          <input id="profile-name" type="text" maxLength={40} value={form.name} data-autofocus onChange={(e) => set({ name: e.target.value.slice(0, 40) })} />
        </div>
        <Switch label="Kids profile" on={form.isKid} onToggle={() => set({ isKid: !form.isKid })} />
        {protectedEdit ? (
          <>
            <div className="switch-row">
              <span className="switch-row__label">Profile PIN</span>
              <span className="switch-row__state">On</span>
            </div>
            <div className="modal__actions">
              <button
                type="button"
                className="btn"
                aria-pressed={form.pinIntent === "change"}
                onClick={() => choosePin(form.pinIntent === "change" ? "keep" : "change")}
              >
                Change PIN
              </button>
              <button
                type="button"
                className="btn"
                aria-pressed={form.pinIntent === "remove"}
                onClick={() => choosePin(form.pinIntent === "remove" ? "keep" : "remove")}
              >
                Remove PIN
              </button>
            </div>
            {state.needsCurrent && (
              <PinField label="Current PIN" hint="Required to save changes. 4–6 digits" value={form.currentPin} onChange={(v) => set({ currentPin: v })} />
            )}
            {form.pinIntent === "remove" && <p className="muted">The PIN is removed when you save.</p>}
          </>
        ) : (
          <Switch label="Profile PIN" on={form.pinIntent === "set"} onToggle={() => choosePin(form.pinIntent === "set" ? "off" : "set")} />
        )}
        {state.needsNew && (
          <>
            <PinField label="New PIN" value={form.nextPin} onChange={(v) => set({ nextPin: v })} />
            <PinField label="Confirm PIN" value={form.confirmPin} invalid={state.mismatch} onChange={(v) => set({ confirmPin: v })} />
          </>
        )}
        {state.mismatch && <ErrorLine>PIN does not match</ErrorLine>}
        {notice && <div className="notice-line">{notice}</div>}
        {error && <ErrorLine>{error}</ErrorLine>}
        <div className="modal__actions">
          <button type="submit" className="btn btn--primary" disabled={!state.canSave}>
            Save
          </button>
          <button type="button" className="btn" onClick={() => !busy && onCancel()}>
            Cancel
          </button>
          {target !== null && profileCount > 1 && (
            <button
              type="button"
              className="btn btn--danger"
              disabled={busy}
              onClick={() => {
                setError(null);
                setDeletePin("");
                setConfirming(true);
              }}
            >
              Delete profile
            </button>
          )}
        </div>
      </form>
    </ProfileDialog>
  );
}
