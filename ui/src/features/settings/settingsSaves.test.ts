import { describe, expect, it } from "vitest";
import { DEVICE_DEFAULTS, PROFILE_DEVICE_DEFAULTS, prefsKeys } from "../../shared/prefs";
import { useNativeStores } from "../../shared/testing/nativeStores";
import { saveDeviceAv, saveSubtitleRecord, type SettingsReload } from "./settingsSaves";

const stores = useNativeStores();

/** A player that records each reload with the stored record it found at that moment. */
function recordingPlayer() {
  const reloads: { what: string; stored: unknown }[] = [];
  const player: SettingsReload = {
    reloadSubtitleSettings: async () => {
      reloads.push({ what: "subtitle", stored: stores().prefs.get(prefsKeys.profileDevice("p1", "subtitle")) });
    },
    reloadDeviceSettings: async () => {
      reloads.push({ what: "device", stored: stores().prefs.get(prefsKeys.device("av")) });
    },
  };
  return { player, reloads };
}

describe("settings writes reload the player", () => {
  it.each([
    [
      "a subtitle change reloads the subtitle settings after the write",
      (p: SettingsReload) => saveSubtitleRecord("p1", { ...PROFILE_DEVICE_DEFAULTS.subtitle, preferredLang: "de" }, p),
      "subtitle",
      { preferredLang: "de" },
    ],
    [
      "an audio language change is a subtitle record change",
      (p: SettingsReload) =>
        saveSubtitleRecord("p1", { ...PROFILE_DEVICE_DEFAULTS.subtitle, preferredAudioLang: "ja", audioLangMigrated: true }, p),
      "subtitle",
      { preferredAudioLang: "ja", audioLangMigrated: true },
    ],
    [
      "a device change reloads the device settings after the write",
      (p: SettingsReload) => saveDeviceAv({ ...DEVICE_DEFAULTS.av, hwdec: "off" }, p),
      "device",
      { hwdec: "off" },
    ],
  ] as const)("%s", async (_name, save, what, stored) => {
    const { player, reloads } = recordingPlayer();
    await save(player);
    expect(reloads).toHaveLength(1);
    expect(reloads[0].what).toBe(what);
    expect(reloads[0].stored).toMatchObject(stored);
  });

  it("a refused write rejects with its text and leaves the player alone", async () => {
    stores().native.on("prefs_set", () => {
      throw "At most 3 blocked genres";
    });
    const { player, reloads } = recordingPlayer();
    await expect(saveDeviceAv({ ...DEVICE_DEFAULTS.av, downmixStereo: true }, player)).rejects.toBe("At most 3 blocked genres");
    await expect(saveSubtitleRecord("p1", PROFILE_DEVICE_DEFAULTS.subtitle, player)).rejects.toBe("At most 3 blocked genres");
    expect(reloads).toEqual([]);
  });
});
