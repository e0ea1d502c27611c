// Playback settings (route "/settings/playback"): how this profile's sources are chosen and
// ordered on this device.

import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readProfileDeviceRecord, writeProfileDeviceRecord, type PlaybackRecord } from "../../shared/prefs";
import { useProfileId } from "../../shared/useProfile";
import { thirdpartiesList } from "../mediaSources/mediaSources";
import { playlistsList } from "../playlists/playlists";
import { RadioChoices, SelectField, SettingSwitch, type Choice } from "./controls";
import { AUDIO_FILTERS, FILE_SIZE_LIMITS, LANE_LABELS, SELECTION_MODES, VIDEO_FILTERS } from "./settingsChoices";
import { autoPlayOn, gateOrderOf, moveEntry, selectionModeOf, streamSourceCount, withFilter, withMaxFileSize } from "./settingsRules";
import { useProfileRead } from "./useProfileRead";
import { useStoredRecord } from "./useStoredRecord";

function FilterGroup({ title, choices, record, onChange }: { title: string; choices: Choice[]; record: PlaybackRecord; onChange: (r: PlaybackRecord) => void }) {
  return (
    <fieldset className="settings-checks">
      <legend>{title}</legend>
      {choices.map((c) => (
        <label key={c.value} className="check-line">
          <input type="checkbox" checked={record.filters.includes(c.value)} onChange={(e) => onChange(withFilter(record, c.value, e.target.checked))} />
          {c.label}
        </label>
      ))}
    </fieldset>
  );
}

export function PlaybackSettingsScreen() {
  const profileId = useProfileId();
  const { record, error, change } = useStoredRecord(
    () => readProfileDeviceRecord(profileId, "playback"),
    (r: PlaybackRecord) => writeProfileDeviceRecord(profileId, "playback", r),
    profileId ?? "",
  );

  // the stream sources counted for the profile in use (none while they are counted)
  const sources =
    useProfileRead(profileId ?? "", async () => {
      const [playlists, addons] = await Promise.all([playlistsList().catch(() => null), thirdpartiesList().catch(() => null)]);
      return streamSourceCount(playlists, addons);
    }).value ?? 0;

  if (!record) {
    return (
      <section className="settings-page">
        <SettingsBackLink />
        <h1>Playback</h1>
        <p className="muted">Loading…</p>
        {error && <ErrorLine>{error}</ErrorLine>}
      </section>
    );
  }

  const set = (next: PlaybackRecord) => void change(next);
  const order = gateOrderOf(record);

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Playback</h1>
      <p className="muted">
        This profile on this device. Play on Detail can open the player when a link is already ready. Sources is always a manual choice. The player that is already open keeps its queue.
      </p>
      {error && <ErrorLine>{error}</ErrorLine>}
      <SettingSwitch label="Auto Play" on={autoPlayOn(record)} onToggle={() => set({ ...record, autoPlay: !autoPlayOn(record) })}>
        Play on Detail opens the player when a link is already ready.
      </SettingSwitch>
      <section className="settings-section">
        <h2>Auto select</h2>
        <RadioChoices name="selection-mode" value={selectionModeOf(record)} choices={SELECTION_MODES} onChange={(v) => set({ ...record, selectionMode: v })} />
      </section>
      <section className="settings-section">
        <h2>Filters</h2>
        <p className="muted">Applies to add-on streams. Playlist links are not filtered.</p>
        <FilterGroup title="Video" choices={VIDEO_FILTERS} record={record} onChange={set} />
        <FilterGroup title="Audio" choices={AUDIO_FILTERS} record={record} onChange={set} />
        <SettingSwitch label="Remove unmatched" on={record.removeUnmatched === true} onToggle={() => set({ ...record, removeUnmatched: record.removeUnmatched !== true })}>
          Remove streams that miss the filters. Off keeps them at the bottom.
        </SettingSwitch>
        <SelectField
          label="Maximum file size"
          value={record.maxFileSizeMb === undefined ? "" : String(record.maxFileSizeMb)}
          choices={FILE_SIZE_LIMITS}
          onChange={(v) => set(withMaxFileSize(record, v === "" ? null : Number(v)))}
        />
        <p className="muted">Add-on streams with a known size above this are hidden. Unknown sizes and playlist links stay.</p>
      </section>
      {sources >= 2 && (
        <section className="settings-section">
          <h2>Source priority</h2>
          <p className="muted">Used when more than one link is ready. Manual mode still tries playlist first. Best and Custom use this order.</p>
          <ol className="settings-order">
            {order.map((lane, i) => (
              <li key={lane}>
                <span>{LANE_LABELS[lane] ?? lane}</span>
                <button type="button" className="btn" disabled={i === 0} onClick={() => set({ ...record, gateOrder: moveEntry(order, i, -1) })}>
                  Up
                </button>
                <button type="button" className="btn" disabled={i === order.length - 1} onClick={() => set({ ...record, gateOrder: moveEntry(order, i, 1) })}>
                  Down
                </button>
              </li>
            ))}
          </ol>
        </section>
      )}
    </section>
  );
}
