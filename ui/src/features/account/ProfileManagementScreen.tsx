// Profile management (route "/settings/profiles"): switch, create, edit, protect and
// delete the account's profiles.

import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import type { AvatarItem } from "./account";
import { clearProfileCache } from "../../shared/shell";
import { errorText } from "../../shared/bridge";
import { authApi, type PageProfile, type ProfileListResult } from "./authApi";
import { editNote, findCreatedProfile, type EditorForm } from "./editorRules";
import { rebindProfile } from "./rebindProfile";
import { PinDialog, ProfileGallery } from "./ProfileWidgets";
import { restoreSession, setSession, type PageSession } from "../../shared/session";
import { loadLists } from "../../shared/listLoad";
import { useBusyAction } from "../../shared/useBusyAction";
import { useSubject } from "../../shared/useSubject";
import { ProfileEditor } from "./ProfileEditor";
import { useProfilePin } from "./useProfilePin";
import { useSignOut } from "./useSignOut";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";

type Editor = null | { mode: "create" } | { mode: "edit"; profileId: string; notice: string | null };

export function ProfileManagementScreen() {
  const navigate = useNavigate();
  const [session, setLocalSession] = useState<PageSession | null>(null);
  const [profiles, setProfiles] = useState<PageProfile[]>([]);
  const [avatars, setAvatars] = useState<AvatarItem[]>([]);
  const [avatarError, setAvatarError] = useState<string | null>(null);
  const [editor, setEditor] = useState<Editor>(null);
  const [manage, setManage] = useState(false);
  const [loading, setLoading] = useState(true);
  // A list that did not load is a failure, not an account without profiles.
  const [listFailed, setListFailed] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyAction();
  const screen = useSubject();
  const signOut = useSignOut();

  /** Restores the session and shows it; an action's restore runs to its end, shown or not. */
  const restore = async () => {
    const s = await restoreSession();
    setLocalSession(s);
    return s;
  };

  // The loading step: what answers once the screen is gone is dropped.
  useEffect(() => {
    const lease = screen.lease();
    (async () => {
      setLocalSession(await lease.guard(restoreSession()));
      const listed = await lease.guard(loadLists(async () => true, () => authApi.listProfiles(), []));
      if (listed.status === "ready") setProfiles(listed.data);
      else if (listed.status === "failed") {
        setListFailed(true);
        setError(listed.error);
      }
      try {
        const list = await lease.guard(authApi.listAvatars());
        setAvatars(list ?? []);
      } catch (e) {
        setAvatarError(errorText(e));
      }
      setLoading(false);
    })();
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const editing = editor?.mode === "edit" ? profiles.find((p) => p.id === editor.profileId) ?? null : null;

  // An editor whose profile left the list closes.
  useEffect(() => {
    if (!loading && editor?.mode === "edit" && !editing) setEditor(null);
  }, [loading, editor, editing]);

  const pinChoice = useProfilePin({
    busy,
    run,
    showError: setError,
    select: async (p, pin) => {
      // The profile is taken and the page told of it even when the user has left meanwhile;
      // only the way Home is dropped then.
      const goHome = screen.lease().bind(() => navigate("/", { replace: true }));
      const previousProfileId = session?.profileId ?? null;
      const status = await authApi.selectProfile(p.id, pin);
      await rebindProfile({ previousProfileId, nextProfileId: status.profileId });
      await restore();
      pinChoice.close();
      goHome();
    },
  });

  const openEditor = (next: Editor) => {
    if (busy) return;
    pinChoice.close();
    setError(null);
    setEditor(next);
  };

  const take = (result: ProfileListResult) => setProfiles(result.profiles);

  const create = async (form: EditorForm): Promise<string | null> => {
    setError(null);
    setNote(null);
    const name = form.name.trim();
    const before = profiles;
    return run(async () => {
      let created: ProfileListResult;
      try {
        created = await authApi.createProfile({ name, isKid: form.isKid, avatarId: form.avatarId });
      } catch (e) {
        return errorText(e);
      }
      if (form.pinIntent !== "set") {
        take(created);
        setEditor(null);
        setNote(`Created ${name}`);
        await restore();
        return null;
      }
      const made = findCreatedProfile(before, created.profiles, name);
      if (!made) {
        take(created);
        setEditor(null);
        setError("Profile created, but the PIN was not saved. Open the profile and set the PIN again.");
        return null;
      }
      try {
        take(await authApi.setProfilePin({ profileId: made.id, currentPin: null, newPin: form.nextPin }));
        setEditor(null);
        setNote(`Created ${name}`);
        return null;
      } catch (e) {
        take(created);
        setEditor({ mode: "edit", profileId: made.id, notice: `Profile created, but the PIN was not saved. ${errorText(e)}` });
        return null;
      }
    });
  };

  const edit = async (p: PageProfile, form: EditorForm): Promise<string | null> => {
    setError(null);
    setNote(null);
    const name = form.name.trim();
    let working: ProfileListResult | null = null;
    const pin = p.pinProtected ? form.currentPin : null;
    return run(async () => {
      try {
        const changed = name !== p.name.trim() || form.isKid !== p.isKid || (form.avatarId ?? null) !== (p.avatarId ?? null);
        if (changed) {
          working = await authApi.updateProfile({ profileId: p.id, name, isKid: form.isKid, avatarId: form.avatarId, pin });
          if (p.id === session?.profileId && form.isKid !== p.isKid) await clearProfileCache(p.id).catch(() => {});
        }
        if (form.pinIntent === "set" || form.pinIntent === "change" || form.pinIntent === "remove") {
          working = await authApi.setProfilePin({
            profileId: p.id,
            currentPin: pin,
            newPin: form.pinIntent === "remove" ? "" : form.nextPin,
          });
        }
        if (working) take(working);
        setEditor(null);
        setNote(editNote(form.pinIntent, name));
        await restore();
        return null;
      } catch (e) {
        if (working) take(working);
        return errorText(e);
      }
    });
  };

  const remove = async (p: PageProfile, pin: string | null): Promise<string | null> => {
    setError(null);
    setNote(null);
    const currentId = session?.profileId ?? null;
    return run(async () => {
      try {
        const result = await authApi.deleteProfile(p.id, p.pinProtected ? pin : null);
        await rebindProfile({ previousProfileId: p.id, nextProfileId: result.reselectRequired ? null : currentId });
        if (result.reselectRequired) {
          setSession(await restoreSession());
          navigate("/profiles", { replace: true });
          return null;
        }
        take(result);
        setEditor(null);
        setNote(`Deleted ${p.name}`);
        return null;
      } catch (e) {
        return errorText(e);
      }
    });
  };

  const onTile = (p: PageProfile) => {
    if (manage) {
      openEditor({ mode: "edit", profileId: p.id, notice: null });
      return;
    }
    if (busy || p.id === session?.profileId) return;
    setError(null);
    setNote(null);
    pinChoice.open(p);
  };

  const leave = () => {
    if (busy) return;
    void run(signOut, setError);
  };

  const editorTarget = editor?.mode === "edit" ? editing : null;
  const pinDialog = pinChoice.dialog(avatars);
  return (
    <section className="settings-page profile-management">
      <SettingsBackLink />
      <h1>Profiles</h1>
      {avatarError && <p className="muted">{`Avatars unavailable: ${avatarError}`}</p>}
      {note && (
        <div className="notice-line" role="status">
          {note}
        </div>
      )}
      {error && <ErrorLine>{error}</ErrorLine>}
      {loading ? (
        <p className="muted">Loading profiles…</p>
      ) : listFailed ? (
        <div className="account-line">
          <span>{session?.email || session?.displayName}</span>
          <button type="button" className="btn" onClick={leave}>
            Sign out
          </button>
        </div>
      ) : (
        <>
          <ProfileGallery
            profiles={profiles}
            avatars={avatars}
            currentId={session?.profileId}
            manage={manage}
            add
            busy={busy}
            onOpen={onTile}
            onAdd={() => openEditor({ mode: "create" })}
          />
          <button type="button" className="btn" aria-pressed={manage} disabled={busy} onClick={() => setManage((m) => !m)}>
            {manage ? "Done" : "Manage"}
          </button>
          {profiles.length === 0 && <p className="muted">No profiles returned for this account.</p>}
          {profiles.length === 1 && <p className="muted">At least one profile stays on the account.</p>}
          <div className="account-line">
            <span>{session?.email || session?.displayName}</span>
            <button type="button" className="btn" onClick={leave}>
              Sign out
            </button>
          </div>
        </>
      )}
      {editor && (editor.mode === "create" || editorTarget) && (
        <ProfileEditor
          key="editor"
          target={editorTarget}
          avatars={avatars}
          profileCount={profiles.length}
          busy={busy}
          notice={editor.mode === "edit" ? editor.notice : null}
          onSave={(form) => (editorTarget ? edit(editorTarget, form) : create(form))}
          onDelete={(pin) => (editorTarget ? remove(editorTarget, pin) : Promise.resolve(null))}
          onCancel={() => setEditor(null)}
        />
      )}
      {!editor && pinDialog && <PinDialog {...pinDialog} />}
    </section>
  );
}
