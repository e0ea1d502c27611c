// The device's audio and video settings as the media load applies them: read from the
// preferences value "settings.device.av.v1", with the defaults for anything missing.
#pragma once

#include <cstdint>

#include "core/json.h"

namespace brivanta::player {

struct DeviceAv {
    bool software_decoding = false;  // "hwdec" is exactly "off"
    bool downmix_stereo = false;
    int64_t amplification = 0;       // an integer 0..5; a float or another type gives 0
    bool match_frame_rate = false;

    bool operator==(const DeviceAv&) const = default;
};

// Reads the four members the player uses; anything else (or no object) gives the defaults.
DeviceAv device_av_from_value(const json& value);

// The stored settings of this device, or the defaults when none can be read.
DeviceAv load_device_av();

}  // namespace brivanta::player
