// What the title lookups need from outside, handed in so tests can fake it: the shared cloud
// client, the application's cache folder, where events go (the dispatcher's event sink
// unless a test catches them), the clocks, the time limits and
// the two seams other parts of the program fill in at start (the media-source playlist
// lookup and the promotion of older add-on rows), both doing nothing until registered.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "streams/cache_paths.h"
#include "streams/records.h"

namespace brivanta::streams {

using EventSink = std::function<void(const std::string& name, const ordered_json& payload)>;
// Hands the event to the dispatcher's event sink, which the program routes to every page.
void emit_to_page(const std::string& name, const ordered_json& payload);

// The groups of the account's media-source playlists for one title (request with its imdb
// id already completed); it ends within its own limit and never fails as a whole.
using PlaylistGroupsLookup =
    std::function<std::vector<StreamGroup>(const cloud::CloudClient& cloud, const SourcesResolveRequest& request)>;
// Moves older account add-on rows into the synchronised list; its outcome is ignored.
using AddonPromotion = std::function<void(const cloud::CloudClient& cloud)>;

struct Limits {
    std::chrono::milliseconds package_timeout{8000};  // one add-on request
    std::chrono::milliseconds gather_deadline{12000};  // all add-on requests of one lookup
};

struct StreamsEnv {
    std::shared_ptr<const cloud::CloudClient> cloud;
    std::filesystem::path cache_root;
    EventSink emit = emit_to_page;
    std::function<uint64_t()> unix_now = unix_now_seconds;
    std::function<std::chrono::steady_clock::time_point()> steady_now = [] { return std::chrono::steady_clock::now(); };
    Limits limits;
    PlaylistGroupsLookup playlists = [](const cloud::CloudClient&, const SourcesResolveRequest&) {
        return std::vector<StreamGroup>{};
    };
    AddonPromotion promote_addons = [](const cloud::CloudClient&) {};
};

// Process-wide registrations, made once at start.
void set_playlist_groups_lookup(PlaylistGroupsLookup lookup);
void set_addon_promotion(AddonPromotion promotion);

// An environment of the registered seams, the given cloud client, the application's cache
// folder "<data>/cache", the page's events and the system clocks.
StreamsEnv registered_env(std::shared_ptr<const cloud::CloudClient> cloud);

}  // namespace brivanta::streams
