// The world of a stream-lookup test: a private home (session vault, cache folders), the fake
// cloud service with the add-on list routes, the fake TMDB, loopback add-on servers, and a
// lookup environment whose events are recorded and whose clocks the test moves.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "store/vault.h"
#include "fakes/fake_addons.h"
#include "fakes/fake_catalog_cloud.h"
#include "fakes/fake_cloud.h"
#include "fakes/fake_tmdb.h"
#include "platform/folders.h"
#include "streams/environment.h"
#include "support/test_support.h"

namespace brivanta::testing {

// A stream or subtitle package row as the installer writes it.
inline json package_row(const FakeAddonServer& server, const std::string& name, const std::string& type = "stream",
                        const std::string& stamp = "2026-01-01T00:00:00Z") {
    return {{"type", type},
            {"url", server.package_url()},
            {"query", {{"movie", "movie/%keywords"}, {"series", "series/%keywords:%season:%episode"}}},
            {"keywords", {"imdb"}},
            {"name", name},
            {"last_updated", stamp}};
}

class StreamsTest : public ::testing::Test {
protected:
    StreamsTest() {
        cloud::Endpoints e = cloud.endpoints();
        e.tmdb_api_base = tmdb.api_base();
        e.tmdb_api_alt_base = tmdb.alt_base();
        cloud::set_endpoints_override(e);
        client = *cloud::make_cloud_client();
        client->tmdb_key = "tmdbKEY123";
    }
    ~StreamsTest() override { cloud::set_endpoints_override(std::nullopt); }

    // An account at the fake cloud and a stored session for `profile` (none: no profile).
    FakeTokens sign_in(std::optional<std::string> profile = std::string("p1"), bool keep_refresh = true) {
        if (!cloud.edit([](FakeCloudState& st) { return st.account("a@b.c") != nullptr; }))
            cloud.add_account("a@b.c", "pw", "Ann");
        FakeTokens t = cloud.issue_tokens("a@b.c", profile.value_or(""));
        store::StoredSession s;
        s.email = "a@b.c";
        s.access_token = t.access_token;
        if (keep_refresh) s.refresh_token = t.refresh_token;
        s.profile_id = profile;
        EXPECT_TRUE(store::save_session(s).ok());
        return t;
    }
    void set_packages(json packages) {
        cloud.edit([&](FakeCloudState& st) {
            st.account("a@b.c")->sync_thirdparties = packages;
            return 0;
        });
    }

    // A lookup environment: events recorded, wall clock `now`, steady clock `steady`.
    streams::StreamsEnv env() {
        streams::StreamsEnv e;
        e.cloud = client;
        e.cache_root = platform::app_data_dir() / "cache";
        e.emit = [this](const std::string& name, const ordered_json& payload) {
            std::lock_guard<std::mutex> g(events_mutex);
            event_names.push_back(name);
            events.push_back(payload);
            if (on_event) on_event(payload);
        };
        e.unix_now = [this] { return now.load(); };
        e.steady_now = [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(steady.load())); };
        return e;
    }

    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeCloud cloud;
    FakeCatalogCloud catalog{cloud};
    FakeTmdb tmdb;
    std::shared_ptr<cloud::CloudClient> client;

    std::mutex events_mutex;
    std::vector<std::string> event_names;
    std::vector<ordered_json> events;
    std::function<void(const ordered_json&)> on_event;
    std::atomic<uint64_t> now{1'800'000'000};
    std::atomic<int64_t> steady{1000};
};

}  // namespace brivanta::testing
