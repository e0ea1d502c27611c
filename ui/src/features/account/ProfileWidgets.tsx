// Profile widgets shared by the profile choice and the profile management screens: the
// avatar mark, the PIN entry, the profile gallery, the dialog frame and the PIN dialog.

import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { AvatarItem } from "./account";
import type { PageProfile } from "./authApi";
import { avatarForProfile, isValidPin, pinInput, profileInitial } from "./avatars";
import { Modal } from "../../shared/components/Modal";
import { ErrorLine } from "../../shared/components/ErrorLine";

export function ProfileMark({ avatar, name, className }: { avatar: string | null; name: string | null | undefined; className?: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  return (
    <span className={`profile-mark ${className ?? ""}`} aria-hidden="true">
      {avatar && failed !== avatar ? (
        <img src={avatar} alt="" onError={() => setFailed(avatar)} />
      ) : (
        <span className="profile-mark__letter">{profileInitial(name)}</span>
      )}
    </span>
  );
}

/** The small padlock on a PIN-protected tile. */
function LockMark() {
  return (
    <svg className="profile-tile__lock" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
      <path d="M4.5 7V5a3.5 3.5 0 0 1 7 0v2" fill="none" stroke="currentColor" strokeWidth="1.6" />
      <rect x="3" y="7" width="10" height="7.5" rx="1.5" fill="currentColor" />
    </svg>
  );
}

export interface PinFieldProps {
  value: string;
  onChange: (value: string) => void;
  label?: string;
  hint?: string;
  invalid?: boolean;
  autoFocus?: boolean;
  disabled?: boolean;
  id?: string;
  onEnter?: () => void;
}

let pinFieldCount = 0;

export function PinField({ value, onChange, label = "PIN", hint = "4–6 digits", invalid, autoFocus, disabled, id, onEnter }: PinFieldProps) {
  const [ownId] = useState(() => id ?? `pin-field-${++pinFieldCount}`);
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      if (onEnter) {
        e.preventDefault();
        onEnter();
      }
      return;
    }
    if (e.key.length === 1 && !/[0-9]/.test(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) e.preventDefault();
  };
  return (
    <div className="field">
      <label htmlFor={ownId}>{label}</label>
      <input
        id={ownId}
        type="password"
        inputMode="numeric"
        pattern="[0-9]*"
        maxLength={6}
        autoComplete="off"
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        aria-invalid={invalid ? true : undefined}
        aria-describedby={`${ownId}-hint`}
        value={value}
        disabled={disabled}
        data-autofocus={autoFocus ? "" : undefined}
        onKeyDown={onKeyDown}
        onChange={(e) => onChange(pinInput(e.target.value))}
      />
      <div className="field__hint" id={`${ownId}-hint`}>
        {hint}
      </div>
    </div>
  );
}

export interface ProfileGalleryProps {
  profiles: PageProfile[];
  avatars: AvatarItem[];
  currentId: string | null | undefined;
  manage?: boolean;
  add?: boolean;
  busy?: boolean;
  onOpen: (profile: PageProfile) => void;
  onAdd?: () => void;
}

/** Right and Down go forward, Left and Up back, wrapping at both ends. */
export function arrowStep(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  if (key === "ArrowRight" || key === "ArrowDown") return (index + 1) % count;
  if (key === "ArrowLeft" || key === "ArrowUp") return (index - 1 + count) % count;
  return null;
}

export function ProfileGallery({ profiles, avatars, currentId, manage = false, add = false, busy = false, onOpen, onAdd }: ProfileGalleryProps) {
  const tiles = useRef<(HTMLButtonElement | null)[]>([]);
  const count = profiles.length + (add ? 1 : 0);
  const onKeyDown = (e: KeyboardEvent, index: number) => {
    const next = arrowStep(e.key, index, count);
    if (next === null) return;
    e.preventDefault();
    tiles.current[next]?.focus();
  };
  return (
    <div className="profile-gallery" role="list">
      {profiles.map((p, i) => {
        const current = p.id === currentId;
        const label = [manage ? `Edit ${p.name}` : p.name, p.isKid ? "Kids" : null, p.pinProtected ? "PIN required" : null, current ? "Current" : null]
          .filter(Boolean)
          .join(", ");
        return (
          <div role="listitem" key={p.id}>
            <button
              ref={(el) => {
                tiles.current[i] = el;
              }}
              type="button"
              className={`profile-tile${current ? " profile-tile--current" : ""}`}
              aria-label={label}
              data-profile-id={p.id}
              disabled={busy}
              onClick={() => onOpen(p)}
              onKeyDown={(e) => onKeyDown(e, i)}
            >
              <ProfileMark avatar={avatarForProfile(p.avatarId, avatars)} name={p.name} className="profile-tile__mark" />
              {p.pinProtected && <LockMark />}
              {manage && (
                <svg className="profile-tile__edit" viewBox="0 0 16 16" width="22" height="22" aria-hidden="true">
                  <path d="M2 11.5 10.5 3l2.5 2.5L4.5 14H2z" fill="currentColor" />
                </svg>
              )}
              <span className="profile-tile__name">{p.name}</span>
              {current && <span className="badge profile-tile__current">Current</span>}
              {p.isKid && <span className="profile-tile__meta">Kids</span>}
            </button>
          </div>
        );
      })}
      {add && (
        <div role="listitem">
          <button
            ref={(el) => {
              tiles.current[profiles.length] = el;
            }}
            type="button"
            className="profile-tile profile-tile--add"
            aria-label="Add profile"
            disabled={busy}
            onClick={() => onAdd?.()}
            onKeyDown={(e) => onKeyDown(e, profiles.length)}
          >
            <span className="profile-mark profile-tile__mark" aria-hidden="true">
              <span className="profile-mark__letter">+</span>
            </span>
            <span className="profile-tile__name">Add profile</span>
          </button>
        </div>
      )}
    </div>
  );
}

export interface ProfileDialogProps {
  title: string;
  busy?: boolean;
  variant?: "pin" | "editor";
  focusSignal?: unknown;
  onClose: () => void;
  children: ReactNode;
}

export function ProfileDialog({ title, busy = false, variant = "editor", focusSignal, onClose, children }: ProfileDialogProps) {
  return (
    <Modal label={title} onClose={onClose} locked={busy} focusSignal={focusSignal} className={`profile-dialog profile-dialog--${variant}`}>
      {children}
    </Modal>
  );
}

export interface PinDialogProps {
  name: string;
  avatar: string | null;
  busy: boolean;
  error: string | null;
  onSubmit: (pin: string) => void;
  onCancel: () => void;
}

export function PinDialog({ name, avatar, busy, error, onSubmit, onCancel }: PinDialogProps) {
  const [pin, setPin] = useState("");
  const [showError, setShowError] = useState(error);
  useEffect(() => setShowError(error), [error]);
  const ready = isValidPin(pin) && !busy;
  const submit = () => {
    if (ready) onSubmit(pin);
  };
  return (
    <ProfileDialog title={`PIN for ${name}`} busy={busy} variant="pin" onClose={() => !busy && onCancel()}>
      <form
        className="pin-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <h2 className="modal__title">{`PIN for ${name}`}</h2>
        <ProfileMark avatar={avatar} name={name} className="pin-dialog__mark" />
        <div className="pin-dialog__name">{name}</div>
        <PinField
          label="Enter PIN"
          value={pin}
          autoFocus
          onChange={(v) => {
            setPin(v);
            setShowError(null);
          }}
          onEnter={submit}
        />
        {showError && <ErrorLine>{showError}</ErrorLine>}
        <div className="modal__actions">
          <button type="submit" className="btn btn--primary" disabled={!ready}>
            Continue
          </button>
          <button type="button" className="btn" onClick={() => !busy && onCancel()}>
            Cancel
          </button>
        </div>
      </form>
    </ProfileDialog>
  );
}
