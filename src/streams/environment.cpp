#include "streams/environment.h"

#include <mutex>

#include "dispatch/events.h"
#include "platform/folders.h"

namespace brivanta::streams {

namespace {

struct Registered {
    std::mutex mutex;
    PlaylistGroupsLookup playlists;
    AddonPromotion promotion;
};

Registered& registered() {
    static Registered r;
    return r;
}

}  // namespace

void emit_to_page(const std::string& name, const ordered_json& payload) { dispatch::emit_event(name, payload); }

void set_playlist_groups_lookup(PlaylistGroupsLookup lookup) {
    std::lock_guard<std::mutex> g(registered().mutex);
    registered().playlists = std::move(lookup);
}

void set_addon_promotion(AddonPromotion promotion) {
    std::lock_guard<std::mutex> g(registered().mutex);
    registered().promotion = std::move(promotion);
}

StreamsEnv registered_env(std::shared_ptr<const cloud::CloudClient> cloud) {
    StreamsEnv env;
    env.cloud = std::move(cloud);
    env.cache_root = platform::app_data_dir() / "cache";
    std::lock_guard<std::mutex> g(registered().mutex);
    if (registered().playlists) env.playlists = registered().playlists;
    if (registered().promotion) env.promote_addons = registered().promotion;
    return env;
}

}  // namespace brivanta::streams
