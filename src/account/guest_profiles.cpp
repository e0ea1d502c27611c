#include "account/guest_profiles.h"

#include "account/auth.h"
#include "library/guest_library.h"
#include "account/devices.h"
#include "core/text.h"

namespace brivanta::account {

const std::array<std::string_view, 18> kAdultAvatars = {"01",  "02",  "100", "101", "102", "103",
                                                         "302", "303", "304", "305", "306", "307",
                                                         "308", "309", "310", "311", "312", "313"};
const std::array<std::string_view, 8> kKidsAvatars = {"104", "105", "200", "201", "202", "203", "204", "205"};

std::string_view pick_avatar(const std::array<uint8_t, 16>& bytes, bool kids) {
    const size_t n = kids ? kKidsAvatars.size() : kAdultAvatars.size();
    // The bytes as one big-endian 128-bit number, reduced modulo n a byte at a time.
    size_t r = 0;
    for (uint8_t b : bytes) r = (r * 256 + b) % n;
    return kids ? kKidsAvatars[r] : kAdultAvatars[r];
}

namespace {

struct BuiltInGuest {
    std::string_view id, name;
    bool kid;
};
constexpr BuiltInGuest kBuiltInGuests[] = {{library::kGuestMainId, "Main", false}, {library::kGuestKidId, "Kids", true}};

Result<std::string> new_avatar(bool kids) {
    BRV_TRY(auto bytes, random_uuid_bytes());
    return std::string(pick_avatar(bytes, kids));
}

}  // namespace

Result<store::StoredSession> ensure_guest_profiles() {
    std::scoped_lock lock(store::session_lock());
    BRV_TRY(store::StoredSession session, store::load_session());
    if (has_token(session)) return session;
    bool changed = false;
    for (const auto& builtin : kBuiltInGuests) {
        auto& list = session.guest_profiles;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& g) { return g.id == builtin.id; });
        if (it != list.end()) {
            if (trim_space(it->avatar).empty()) {
                BRV_TRY(it->avatar, new_avatar(it->is_kid_profile));
                changed = true;
            }
        } else {
            BRV_TRY(std::string avatar, new_avatar(builtin.kid));
            list.push_back({std::string(builtin.id), std::string(builtin.name), builtin.kid, std::move(avatar)});
            changed = true;
        }
    }
    if (session.profile_id && !library::is_guest_profile_id(*session.profile_id)) {
        session.profile_id.reset();
        session.profile_name.reset();
        session.is_kid_profile = false;
        changed = true;
    }
    if (changed) BRV_CHECK(store::save_session(session));
    return session;
}
}  // namespace brivanta::account
