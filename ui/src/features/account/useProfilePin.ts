// Choosing a profile that may ask for its PIN: an open profile is chosen at once, a protected
// one opens the PIN dialog first. A PIN of the wrong shape is refused in the dialog before
// anything is sent; a refusal shows in the dialog for a protected profile, on the screen for
// an open one.

import { useState } from "react";
import type { RunBusy } from "../../shared/useBusyAction";
import type { AvatarItem } from "./account";
import type { PageProfile } from "./authApi";
import { avatarForProfile, isValidPin } from "./avatars";
import type { PinDialogProps } from "./ProfileWidgets";

export interface ProfilePinChoice {
  /** Chooses an open profile, or asks for the PIN of a protected one. */
  open: (profile: PageProfile) => void;
  /** Closes the PIN dialog. */
  close: () => void;
  /** What the PIN dialog shows, or null while no PIN is asked for. */
  dialog: (avatars: AvatarItem[]) => PinDialogProps | null;
}

export interface ProfilePinOptions {
  busy: boolean;
  run: RunBusy;
  /** Shows (or clears, with null) a failure on the screen. */
  showError: (text: string | null) => void;
  /** Selects the profile natively with its PIN (null for an open profile) and goes on. */
  select: (profile: PageProfile, pin: string | null) => Promise<void>;
}

export function useProfilePin({ busy, run, showError, select }: ProfilePinOptions): ProfilePinChoice {
  const [pinFor, setPinFor] = useState<PageProfile | null>(null);
  const [pinError, setPinError] = useState<string | null>(null);

  const choose = async (profile: PageProfile, pin: string | null) => {
    showError(null);
    setPinError(null);
    if (profile.pinProtected && !isValidPin(pin)) {
      setPinError("PIN must be 4–6 digits");
      return;
    }
    await run(() => select(profile, profile.pinProtected ? pin : null), profile.pinProtected ? setPinError : showError);
  };

  const open = (profile: PageProfile) => {
    if (profile.pinProtected) {
      setPinError(null);
      setPinFor(profile);
    } else void choose(profile, null);
  };

  const close = () => {
    setPinFor(null);
    setPinError(null);
  };

  const dialog = (avatars: AvatarItem[]): PinDialogProps | null =>
    pinFor && {
      name: pinFor.name,
      avatar: avatarForProfile(pinFor.avatarId, avatars),
      busy,
      error: pinError,
      onSubmit: (pin) => void choose(pinFor, pin),
      onCancel: () => {
        if (!busy) close();
      },
    };

  return { open, close, dialog };
}
