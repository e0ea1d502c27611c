#include "streams/environment.h"

#include <mutex>

#include "platform/folders.h"

namespace brivanta::streams {

namespace {

struct Registered {
    std::mutex mutex;
    EventSink sink;
    PlaylistGroupsLookup playlists;
    AddonPromotion promotion;
};

Registered& registered() {
    static Registered r;
    return r;
}

}  // namespace

void set_event_sink(EventSink sink) {
    std::lock_guard<std::mutex> g(registered().mutex);
    registered().sink = std::move(sink);
}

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
    if (registered().sink) env.emit = registered().sink;
    if (registered().playlists) env.playlists = registered().playlists;
    if (registered().promotion) env.promote_addons = registered().promotion;
    return env;
}

}  // namespace brivanta::streams
