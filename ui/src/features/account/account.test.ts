import { describe, expect, it } from "vitest";
import type { PageProfile } from "./authApi";
import { toPageProfile } from "./authApi";
import { avatarForProfile, avatarUrlFor, isValidPin, pinInput, profileInitial } from "./avatars";
import { editNote, editorState, findCreatedProfile, initialForm, type EditorForm } from "./editorRules";

describe("avatars", () => {
  it.each([
    ["5", null],
    ["ic_profile_5", null],
    ["1", "/profiles/ic_profile_01_hero.png"],
    ["01", "/profiles/ic_profile_01_hero.png"],
    ["203", "/profiles/ic_profile_203_panda.png"],
    ["ic_profile_205_rabit", "/profiles/ic_profile_205_rabit.png"],
    ["IC_PROFILE_203_PANDA.PNG", "/profiles/ic_profile_203_panda.png"],
    ["https://cdn.example/a/brivanta_ic_profile_203_panda.webp?v=2#x", "/profiles/ic_profile_203_panda.png"],
    ["https://cdn.example/a/ic%5Fprofile%5F104%5Fboy.png", "/profiles/ic_profile_104_boy.png"],
    ["https://cdn.example/a/other.png", "https://cdn.example/a/other.png"],
    ["HTTP://cdn.example/x", "HTTP://cdn.example/x"],
    ["ftp://cdn.example/x.png", null],
    ["  ", null],
    ["1000", null],
  ])("%j → %j", (avatar, url) => {
    expect(avatarUrlFor(avatar)).toBe(url);
  });

  it("prefers the pair's address, then its id, and resolves a profile's avatar id", () => {
    expect(avatarUrlFor({ id: "203", url: "https://x/ic_profile_104_boy.png" })).toBe("/profiles/ic_profile_104_boy.png");
    expect(avatarUrlFor({ id: "203", url: "https://x/pic.png" })).toBe("/profiles/ic_profile_203_panda.png");
    expect(avatarUrlFor({ id: "av-9", url: "https://x/pic.png" })).toBe("https://x/pic.png");
    expect(avatarUrlFor({ id: null, url: null })).toBeNull();
    const avatars = [{ id: "av-9", url: "https://x/pic.png" }, { id: "302", url: "" }];
    expect(avatarForProfile("av-9", avatars)).toBe("https://x/pic.png");
    expect(avatarForProfile("302", avatars)).toBe("/profiles/ic_profile_302_happy.png");
    expect(avatarForProfile("unknown", avatars)).toBeNull();
    expect(avatarForProfile("", avatars)).toBeNull();
  });

  it.each([
    ["ann", "A"],
    ["", "?"],
    ["  ", "?"],
    ["ørjan", "Ø"],
  ])("initial of %j is %j", (name, letter) => {
    expect(profileInitial(name)).toBe(letter);
  });
});

describe("PINs", () => {
  it.each([
    ["1234", true],
    ["123456", true],
    ["123", false],
    ["1234567", false],
    ["12a4", false],
    ["١٢٣٤", false],
    ["", false],
  ])("%j valid: %j", (pin, ok) => {
    expect(isValidPin(pin)).toBe(ok);
  });

  it.each([
    ["12a34", "1234"],
    ["1234567", "123456"],
    [" 9-8-7 ", "987"],
  ])("the field keeps %j as %j", (typed, kept) => {
    expect(pinInput(typed)).toBe(kept);
  });
});

describe("profile editor", () => {
  const plain: PageProfile = { id: "p1", name: "Ann", pinProtected: false, isDefault: true, isKid: false, language: null, avatarId: "203" };
  const locked: PageProfile = { ...plain, id: "p2", pinProtected: true };
  const form = (target: PageProfile | null, over: Partial<EditorForm>) => ({ ...initialForm(target), ...over });

  it.each([
    ["create needs a name", null, {}, false],
    ["create with a name", null, { name: "Kid" }, true],
    ["create with only spaces", null, { name: "   " }, false],
    ["create with a PIN and its confirmation", null, { name: "Kid", pinIntent: "set", nextPin: "1234", confirmPin: "1234" }, true],
    ["create with a mismatched confirmation", null, { name: "Kid", pinIntent: "set", nextPin: "1234", confirmPin: "1235" }, false],
    ["unchanged plain profile", plain, {}, false],
    ["name padded only", plain, { name: " Ann " }, false],
    ["rename a plain profile needs no PIN", plain, { name: "Bea" }, true],
    ["kids flag", plain, { isKid: true }, true],
    ["avatar cleared", plain, { avatarId: null }, true],
    ["rename a protected profile without its PIN", locked, { name: "Bea" }, false],
    ["rename a protected profile with its PIN", locked, { name: "Bea", currentPin: "1111" }, true],
    ["change PIN without the current one", locked, { pinIntent: "change", nextPin: "2222", confirmPin: "2222" }, false],
    ["change PIN complete", locked, { pinIntent: "change", currentPin: "1111", nextPin: "2222", confirmPin: "2222" }, true],
    ["change PIN to 3 digits", locked, { pinIntent: "change", currentPin: "1111", nextPin: "222", confirmPin: "222" }, false],
    ["remove PIN with the current one", locked, { pinIntent: "remove", currentPin: "1111" }, true],
    ["remove PIN without it", locked, { pinIntent: "remove" }, false],
    ["keep PIN, nothing changed", locked, { currentPin: "1111" }, false],
    ["set a PIN on a plain profile", plain, { pinIntent: "set", nextPin: "1234", confirmPin: "1234" }, true],
  ])("%s", (_, target, over, canSave) => {
    expect(editorState(target, form(target, over as Partial<EditorForm>), false).canSave).toBe(canSave);
  });

  it("is never savable while busy, and flags a mismatch only once the confirmation is typed", () => {
    expect(editorState(null, form(null, { name: "Kid" }), true).canSave).toBe(false);
    expect(editorState(plain, form(plain, { pinIntent: "set", nextPin: "1234" }), false).mismatch).toBe(false);
    expect(editorState(plain, form(plain, { pinIntent: "set", nextPin: "1234", confirmPin: "12" }), false).mismatch).toBe(true);
    expect(initialForm(locked).pinIntent).toBe("keep");
    expect(initialForm(null).pinIntent).toBe("off");
  });

  it("finds the profile a creation made", () => {
    const p = (id: string, name: string) => ({ ...plain, id, name });
    const before = [p("a", "Ann")];
    expect(findCreatedProfile(before, [p("a", "Ann"), p("b", "Kid")], "Kid")?.id).toBe("b");
    expect(findCreatedProfile(before, [p("a", "Ann"), p("c", "Other"), p("b", " Kid ")], "Kid")?.id).toBe("b");
    expect(findCreatedProfile(before, [p("a", "Ann"), p("c", "Other"), p("d", "More")], "Kid")?.id).toBe("c");
    expect(findCreatedProfile(before, [p("a", "Ann")], "Kid")).toBeNull();
  });

  it.each([
    ["remove", "PIN removed from Ann"],
    ["set", "PIN saved for Ann"],
    ["change", "PIN saved for Ann"],
    ["keep", "Saved Ann"],
    ["off", "Saved Ann"],
  ] as const)("note after %s", (intent, note) => {
    expect(editNote(intent, "Ann")).toBe(note);
  });

  it("maps account profiles to the page's form", () => {
    expect(
      toPageProfile({ profileId: "p", profileName: "N", isKidProfile: true, isDefault: false, pinEnabled: true, language: "de", avatarId: null }),
    ).toEqual({ id: "p", name: "N", pinProtected: true, isDefault: false, isKid: true, language: "de", avatarId: null });
  });
});
