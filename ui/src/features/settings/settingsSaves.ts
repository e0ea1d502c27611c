// The writes of the subtitle and audio & video screens. Each writes the whole record, then
// asks the player controller to reload what it changed, so a playing title follows at once;
// a failed write rejects with its text and the player is not asked.

import {
  writeDeviceRecord,
  writeProfileDeviceRecord,
  type DeviceAvRecord,
  type SubtitleRecord,
} from "../../shared/prefs";
import { playerController } from "../player/controller";

/** What these writes need of the player controller. */
export interface SettingsReload {
  reloadSubtitleSettings(): Promise<void>;
  reloadDeviceSettings(): Promise<void>;
}

const pagePlayer = (): SettingsReload => playerController();

/** Stores the profile's subtitle record (languages, style or audio languages) on this device. */
export async function saveSubtitleRecord(
  profileId: string | null | undefined,
  record: SubtitleRecord,
  player: SettingsReload = pagePlayer(),
): Promise<void> {
  await writeProfileDeviceRecord(profileId, "subtitle", record);
  await player.reloadSubtitleSettings();
}

/** Stores the device's audio and video record; the controller sends it to the player again. */
export async function saveDeviceAv(record: DeviceAvRecord, player: SettingsReload = pagePlayer()): Promise<void> {
  await writeDeviceRecord("av", record);
  await player.reloadDeviceSettings();
}
