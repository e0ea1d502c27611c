// Audio & Video settings (route "/settings/audio-video"): the profile's audio languages and
// this device's decoding, downmix, gain and frame-rate matching.

import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readDeviceRecord, readProfileDeviceRecord, writeProfileDeviceRecord, type DeviceAvRecord, type SubtitleRecord } from "../../shared/prefs";
import { useProfileId } from "../../shared/useProfile";
import { RadioChoices, SelectField, SettingSwitch } from "./controls";
import { AUDIO_LANGUAGES, SECONDARY_AUDIO_LANGUAGES } from "./settingsChoices";
import { amplificationShown, decodingOf, languageChoice, migrateAudioLanguage } from "./settingsRules";
import { saveDeviceAv, saveSubtitleRecord } from "./settingsSaves";
import { useProfileRead } from "./useProfileRead";
import { useRecordWrites } from "./useStoredRecord";

const LOAD_FAILED = "Could not load audio and video settings.";

const DECODING = [
  { value: "auto", label: "Auto" },
  { value: "off", label: "Off" },
];

export function AudioVideoSettingsScreen() {
  const profileId = useProfileId();
  // both records as read for the profile in use: the device's av record and the profile's
  // subtitle record (which holds its audio languages)
  const { value, error, update, setError } = useProfileRead(
    profileId ?? "",
    async () => {
      const [device, profile] = await Promise.all([readDeviceRecord("av"), readProfileDeviceRecord(profileId, "subtitle")]);
      const migrated = migrateAudioLanguage(profile, device);
      if (migrated.changed) await writeProfileDeviceRecord(profileId, "subtitle", migrated.record);
      return { av: device, subtitle: migrated.record };
    },
    () => LOAD_FAILED,
  );
  const av = value?.av ?? null;
  const subtitle = value?.subtitle ?? null;

  // The profile's and the device's records share the error line; each one's failure stays
  // until a write of that record is stored.
  const profileWritten = useRecordWrites(setError);
  const deviceWritten = useRecordWrites(setError);

  const changeProfile = (members: Partial<SubtitleRecord>) =>
    profileWritten(async () => {
      const base = subtitle ?? (await readProfileDeviceRecord(profileId, "subtitle"));
      const next = { ...base, ...members, audioLangMigrated: true };
      update((v) => ({ ...v, subtitle: next }));
      await saveSubtitleRecord(profileId, next);
    });

  const changeDevice = (members: Partial<DeviceAvRecord>) =>
    deviceWritten(async () => {
      const base = av ?? (await readDeviceRecord("av"));
      const next = { ...base, ...members };
      update((v) => ({ ...v, av: next }));
      await saveDeviceAv(next);
    });

  const audioLang = (value: unknown) => (typeof value === "string" ? value : "");

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Audio &amp; Video</h1>
      <p className="muted">Audio language follows this profile. Decoding, downmix, gain, and frame rate stay on this device.</p>
      {error && <ErrorLine>{error}</ErrorLine>}
      {!av || !subtitle ? (
        !error && <p className="muted">Loading…</p>
      ) : (
        <>
          <SelectField
            label="Preferred audio language"
            value={audioLang(subtitle.preferredAudioLang)}
            choices={AUDIO_LANGUAGES}
            onChange={(v) => void changeProfile({ preferredAudioLang: languageChoice(v) })}
          />
          <SelectField
            label="Secondary audio language"
            value={audioLang(subtitle.secondaryAudioLang)}
            choices={SECONDARY_AUDIO_LANGUAGES}
            onChange={(v) => void changeProfile({ secondaryAudioLang: languageChoice(v) })}
          />
          <p className="muted">Primary first, then secondary, when the file has more than one track and you have not picked a track in this playback.</p>
          <p className="muted">Audio delay is remembered for each speaker, HDMI, or Bluetooth output. Change it in the player, not here.</p>
          <SettingSwitch label="Downmix to stereo" on={av.downmixStereo === true} onToggle={() => void changeDevice({ downmixStereo: av.downmixStereo !== true })}>
            Stereo mix while this is on. A playing title updates in place.
          </SettingSwitch>
          <section className="settings-section">
            <h2>Hardware decoding</h2>
            <RadioChoices name="hwdec" value={decodingOf(av)} choices={DECODING} onChange={(v) => void changeDevice({ hwdec: v })} />
            <p className="muted">
              Auto uses the player’s safe hardware decoder. Off forces software decoding on the next player start if the running player cannot switch.
            </p>
          </section>
          <section className="settings-section">
            <h2>Amplification</h2>
            <label className="select-field">
              <span>{`${amplificationShown(av.amplificationDb)} dB`}</span>
              <input
                type="range"
                min={0}
                max={5}
                step={1}
                aria-label="Amplification"
                value={amplificationShown(av.amplificationDb)}
                onChange={(e) => void changeDevice({ amplificationDb: Number(e.target.value) })}
              />
            </label>
            <p className="muted">Extra gain after the player volume. 0 leaves the mix unchanged. 5 dB is the maximum.</p>
          </section>
          <SettingSwitch label="Match frame rate" on={av.matchFrameRate === true} onToggle={() => void changeDevice({ matchFrameRate: av.matchFrameRate !== true })}>
            Off keeps this display’s resolution, refresh rate, and HDR. On, fullscreen on Windows can match the refresh rate for this monitor, then restores it. Other systems keep the current refresh and only smooth playback to it. HDR stays under the system setting.
          </SettingSwitch>
        </>
      )}
    </section>
  );
}
