// Every kind of fetch against one hostile peer: an endless body, a gzip body that inflates to
// 512 MB, a JSON text nested 200,000 deep and a body trickled one byte a second. Each fetch
// must end with its own sentence, the process must keep running, and its peak memory must
// stay within a few times the fetch's body limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/account.h"
#include "addons/key_check.h"
#include "addons/manifest.h"
#include "catalog/tmdb.h"
#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "debrid/toolkit.h"
#include "fakes/hostile_peer.h"
#include "iptv/xmltv.h"
#include "iptv/xtream.h"
#include "live/short_guide.h"
#include "playlists/manage.h"
#include "streams/packages.h"
#include "streams/sources.h"
#include "update/install.h"
#include "update/manifest.h"

namespace brivanta {
namespace {

using namespace std::chrono_literals;
using testing::Hostility;
using ::testing::HasSubstr;

constexpr size_t kMiB = size_t{1} << 20;

// The peer, the endpoints record pointing every origin at it, and a client like the shared one
// whose stall window is short enough for a test.
struct HostileWorld {
    HostileWorld() {
        auto record = cloud::apply_endpoint_overrides(cloud::default_endpoints(),
                                                      cloud::endpoints_pointing_at(peer.origin()).dump());
        previous = cloud::set_endpoints_override(*record);
        net::HttpClient::Options options{cloud::user_agent(), 30s};
        options.stall = {8 * 1024, 1s};
        client.http = std::make_shared<net::HttpClient>(options);
        client.tmdb_key = "tmdbKEY";
    }
    ~HostileWorld() { cloud::set_endpoints_override(previous); }

    iptv::PlaylistSource panel() const {
        iptv::PlaylistSource source;
        source.name = "Panel";
        source.base_url = peer.origin();
        source.username = "user";
        source.password = "pass";
        source.playlist_type = "xc_api";
        source.id = 7;
        return source;
    }

    testing::HostilePeer peer;
    std::optional<cloud::Endpoints> previous;
    cloud::CloudClient client;
};

template <typename T>
std::string error_of(const Result<T>& result) {
    return result ? "(no error)" : result.error();
}

// `update_install` of a newer package served by the peer.
std::string install_from(HostileWorld& w, net::StallLimit stall = {}) {
    update::UpdatePackage package;
    package.version = "9.0.0";
    package.build = 900;
    package.url = w.peer.url("/setup");
    package.target = std::string(update::kTargetKey);
    update::InstallSettings settings;
    settings.key_setting = "a key";
    settings.current_build = 1;
    settings.stall = stall;
    return error_of(update::update_install(package, settings));
}

// One kind of fetch: what it is called, its body limit, the sentence of a body past it, the
// text of a nesting it refuses, where the nesting sits, and the fetch itself (its error text).
struct FetchKind {
    std::string name;
    size_t limit;
    std::string too_large;
    std::string too_deep;  // empty: the answer is not read as JSON
    std::string prefix, suffix;
    std::function<std::string(HostileWorld&)> fetch;
};

const std::vector<FetchKind>& fetch_kinds() {
    static const std::vector<FetchKind> kinds = {
        {"add-on manifest", 4 * kMiB, "Add-on manifest is larger than 4 MB", "nested deeper than 128 levels", "", "",
         [](HostileWorld& w) { return error_of(addons::fetch_manifest(w.client, w.peer.url("/manifest.json"))); }},
        {"add-on streams", 8 * kMiB, "Add-on answer is larger than 8 MB", "nested deeper than 128 levels",
         R"({"streams":)", "}",
         [](HostileWorld& w) {
             auto request = streams::addon_resource_request(w.peer.url("/stream/movie/tt1.json"), 8s);
             return streams::addon_source_group("Peer", w.client.http->send(request)).error.value_or("(no error)");
         }},
        {"debrid reply", 8 * kMiB, "Real-Debrid info answer is larger than 8 MB", "Real-Debrid info HTTP 200", "", "",
         [](HostileWorld& w) {
             auto request = debrid::get_with_query(w.peer.url("/rest/1.0/torrents/info/1"), {});
             return error_of(debrid::provider_request(*w.client.http, request, "Real-Debrid info", "KEY"));
         }},
        {"debrid key check", kMiB, "Real-Debrid answer is larger than 1 MB", "nested deeper than 128 levels", "", "",
         [](HostileWorld& w) {
             return addons::check_resolver_key(*w.client.http, "realdebrid", "KEY").error.value_or("(no error)");
         }},
        {"Xtream live list", 64 * kMiB, "Channel list is larger than 64 MB",
         "get_live_streams: the panel did not answer a list", "", "",
         [](HostileWorld& w) { return error_of(iptv::fetch_live_streams(*w.client.http, w.panel(), {})); }},
        {"Xtream login", 32 * kMiB, "Playlist is larger than 32 MB", "Xtream response is not JSON", "", "",
         [](HostileWorld& w) {
             return error_of(playlists::check_xtream_login(*w.client.http, w.peer.origin(), "user", "pass"));
         }},
        {"short guide", kMiB, "Short guide answer is larger than 1 MB", "nested deeper than 128 levels", "", "",
         [](HostileWorld& w) { return error_of(live::fetch_short_epg(*w.client.http, w.panel(), 11, 4)); }},
        {"update manifest", kMiB, "Update manifest JSON: Update manifest is larger than 1 MB",
         "Update manifest JSON: nested deeper than 128 levels", "", "",
         [](HostileWorld& w) {
             update::CheckSettings settings;
             settings.manifest_url = w.peer.url("/desktop-version");
             settings.key_setting = "a key";
             settings.current_version = "1.0.0";
             return update::update_check(settings).error.value_or("(no error)");
         }},
        {"update download", 256 * kMiB, "Download body: Update download is larger than 256 MB", "", "", "",
         [](HostileWorld& w) { return install_from(w); }},
        {"TMDB detail", 8 * kMiB, "TMDB answer is larger than 8 MB", "nested deeper than 128 levels", "", "",
         [](HostileWorld& w) { return error_of(catalog::tmdb_get_json(w.client, "movie/1?api_key=tmdbKEY")); }},
        {"cloud profile list", 16 * kMiB, "Cloud answer is larger than 16 MB",
         "Bad envelope: JSON nested deeper than 128 levels at line 1 column", R"({"success":true,"message":"","data":)",
         "}", [](HostileWorld& w) { return error_of(account::fetch_profiles(w.client, "token")); }},
    };
    return kinds;
}

// The growth of the peak resident memory while `run` runs, in bytes.
size_t peak_growth(const std::function<void()>& run) {
    testing::reset_peak_memory();
    size_t before = testing::peak_memory_bytes();
    run();
    size_t after = testing::peak_memory_bytes();
    return after > before ? after - before : 0;
}

class HostileAnswers : public ::testing::TestWithParam<std::tuple<size_t, Hostility>> {};

TEST_P(HostileAnswers, EndWithTheirSentenceWithinABoundedMemory) {
    const FetchKind& kind = fetch_kinds()[std::get<0>(GetParam())];
    Hostility hostility = std::get<1>(GetParam());
    HostileWorld world;
    world.peer.answer(hostility, kind.prefix, kind.suffix);
    std::string outcome;
    size_t growth = peak_growth([&] { outcome = kind.fetch(world); });
    EXPECT_THAT(outcome, HasSubstr(hostility == Hostility::DeepNesting ? kind.too_deep : kind.too_large))
        << kind.name << " against " << testing::hostility_name(hostility);
    // A body is held once or twice while it is read and decoded, plus the reader's values.
    const size_t bound = 4 * kind.limit + 64 * kMiB;
    if (!testing::memory_is_instrumented()) {
        EXPECT_LE(growth, bound) << kind.name << " against " << testing::hostility_name(hostility) << ": peak grew by "
                                 << growth / kMiB << " MB, the bound is " << bound / kMiB << " MB";
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<size_t, Hostility>>& info) {
    std::string name = fetch_kinds()[std::get<0>(info.param)].name + " " + testing::hostility_name(std::get<1>(info.param));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Every kind against every hostile body; the nesting only against answers read as JSON.
std::vector<std::tuple<size_t, Hostility>> every_case() {
    std::vector<std::tuple<size_t, Hostility>> cases;
    for (size_t i = 0; i < fetch_kinds().size(); ++i) {
        cases.emplace_back(i, Hostility::EndlessBody);
        cases.emplace_back(i, Hostility::InflatingBody);
        if (!fetch_kinds()[i].too_deep.empty()) cases.emplace_back(i, Hostility::DeepNesting);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFetch, HostileAnswers, ::testing::ValuesIn(every_case()), case_name);

// The fetches the Parts give long whole-request limits (a playlist check of 30 minutes, the
// live list of two minutes, the guide's reading budget, the installer's ten minutes) end
// once a trickling body stalls, well before those limits.
TEST(HostileTrickle, LongFetchesEndWhenTheBodyStalls) {
    HostileWorld world;
    world.peer.answer(Hostility::Trickle);
    const std::string stalled(net::kStalledError);
    EXPECT_THAT(error_of(playlists::check_m3u_playlist(*world.client.http, world.peer.url("/list.m3u"))),
                HasSubstr(stalled));
    EXPECT_THAT(error_of(iptv::fetch_live_streams(*world.client.http, world.panel(), {})), HasSubstr(stalled));
    EXPECT_THAT(error_of(iptv::fetch_xmltv_guide(*world.client.http, world.peer.url("/guide.xml"), 900s, {})),
                HasSubstr(stalled));
    EXPECT_EQ(install_from(world, {8 * 1024, 1s}), "Download body: " + stalled);
}

}  // namespace
}  // namespace brivanta
