/*
 * Turns the stored audio and video preference into a DeviceAv, starting from the defaults and
 * overwriting just what is present with the right type.
 */
#include "player/device_av.h"

#include <algorithm>

#include "platform/folders.h"
#include "store/prefs.h"

namespace brivanta::player {

DeviceAv device_av_from_value(const json& v) {
    DeviceAv out;
    if (!v.is_object()) return out;
    auto flag = [&](const char* key) {
        auto it = v.find(key);
        return it != v.end() && it->is_boolean() && it->get<bool>();
    };
    if (auto it = v.find("hwdec"); it != v.end() && it->is_string()) out.software_decoding = *it == "off";
    out.downmix_stereo = flag("downmixStereo");
    out.match_frame_rate = flag("matchFrameRate");
    if (auto it = v.find("amplificationDb"); it != v.end()) {
        // Unsigned values come first because is_number_integer is true for them too. Taking the
        // minimum while still unsigned keeps a huge number from turning negative in the cast.
        if (it->is_number_unsigned()) out.amplification = static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), store::kMaxAmplificationDb));
        else if (it->is_number_integer()) out.amplification = store::clamp_amplification_db(it->get<int64_t>());
    }
    return out;
}

DeviceAv load_device_av() {
    // Any failure to read the stored value leaves the defaults; it is not reported.
    auto prefs = platform::prefs_dir();
    auto cache = platform::cache_dir();
    if (!prefs || !cache) return {};
    auto stored = store::prefs_read(*prefs, *cache, "settings.device.av.v1");
    // The outer test catches a failed read, the inner one a read that found no value.
    if (!stored || !*stored) return {};
    return device_av_from_value(**stored);
}

}  // namespace brivanta::player
