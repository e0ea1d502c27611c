// Subtitle settings (route "/settings/subtitles"): this profile's subtitle languages and text
// style on this device.

import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readProfileDeviceRecord, type SubtitleRecord } from "../../shared/prefs";
import { useProfileId } from "../../shared/useProfile";
import { SelectField, SettingSwitch, Stepper } from "./controls";
import { FONTS, SUBTITLE_LANGUAGES } from "./settingsChoices";
import { languageChoice, OFFSET_LIMITS, pickerColour, previewStyleOf, SIZE_LIMITS, withStyleMember } from "./settingsRules";
import { saveSubtitleRecord } from "./settingsSaves";
import { useStoredRecord } from "./useStoredRecord";

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function SubtitleSettingsScreen() {
  const profileId = useProfileId();
  const { record, error, change } = useStoredRecord(
    () => readProfileDeviceRecord(profileId, "subtitle"),
    (r: SubtitleRecord) => saveSubtitleRecord(profileId, r),
    profileId ?? "",
  );

  if (!record) {
    return (
      <section className="settings-page">
        <SettingsBackLink />
        <h1>Subtitles</h1>
        {error ? <ErrorLine>{error}</ErrorLine> : <p className="muted">Loading…</p>}
      </section>
    );
  }

  const style = record.style;
  const set = (next: SubtitleRecord) => void change(next);
  const setStyle = (member: string, value: unknown) => set({ ...record, style: withStyleMember(style, member, value) });

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Subtitles</h1>
      <p className="muted">Language and text style for this profile on this device. The player and Live TV use them.</p>
      {error && <ErrorLine>{error}</ErrorLine>}
      <section className="settings-section">
        <h2>Language</h2>
        <SelectField label="Preferred" value={record.preferredLang ?? ""} choices={SUBTITLE_LANGUAGES} onChange={(v) => set({ ...record, preferredLang: languageChoice(v) })} />
        <SelectField label="Secondary" value={record.secondaryLang ?? ""} choices={SUBTITLE_LANGUAGES} onChange={(v) => set({ ...record, secondaryLang: languageChoice(v) })} />
        <SettingSwitch label="Only preferred languages" on={record.loadOnlyPreferred === true} onToggle={() => set({ ...record, loadOnlyPreferred: record.loadOnlyPreferred !== true })}>
          The player asks add-ons only for the preferred or secondary language. Tracks inside the file stay available.
        </SettingSwitch>
        <SettingSwitch label="Always off" on={record.alwaysOff === true} onToggle={() => set({ ...record, alwaysOff: record.alwaysOff !== true })}>
          Start with subtitles off. You can still pick a track while watching.
        </SettingSwitch>
      </section>
      <section className="settings-section">
        <h2>Text style</h2>
        <div className="subtitle-preview">
          <span style={previewStyleOf(style)}>Subtitles look like this.</span>
        </div>
        <p className="muted">Text subtitles use this style. ASS and SSA keep the styles in the file.</p>
        <SelectField label="Font" value={typeof style.font === "string" ? style.font : "Segoe UI"} choices={FONTS} onChange={(v) => setStyle("font", v)} />
        <Stepper label="Size" value={numberOr(style.sizePercent, 100)} limits={SIZE_LIMITS} suffix="%" onChange={(v) => setStyle("sizePercent", v)} />
        <label className="select-field">
          <span>Color</span>
          <input type="color" value={pickerColour(style.color)} onChange={(e) => setStyle("color", e.target.value)} />
        </label>
        <SettingSwitch label="Background" on={style.backgroundOn === true} onToggle={() => setStyle("backgroundOn", style.backgroundOn !== true)} />
        <Stepper label="Position" value={numberOr(style.verticalOffset, 0)} limits={OFFSET_LIMITS} onChange={(v) => setStyle("verticalOffset", v)} />
        <SettingSwitch label="Weight" on={style.bold === true} onText="Bold" offText="Regular" onToggle={() => setStyle("bold", style.bold !== true)} />
        <SettingSwitch label="Slant" on={style.italic === true} onText="Italic" offText="Roman" onToggle={() => setStyle("italic", style.italic !== true)} />
      </section>
    </section>
  );
}
