// The world of a catalogue test: a private home (session vault and preferences), the fake
// TMDB and the endpoints record pointed at it, and a cloud client holding a TMDB key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/setup.h"
#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "cloud/prefs.h"
#include "cloud/vault.h"
#include "fakes/fake_tmdb.h"
#include "support/test_support.h"

namespace brivanta::testing {

inline constexpr const char* kTmdbKey = "KEY123secret";

class CatalogTest : public ::testing::Test {
protected:
    CatalogTest() {
        cloud::Endpoints e = cloud::default_endpoints();
        e.tmdb_api_base = tmdb.api_base();
        e.tmdb_api_alt_base = tmdb.alt_base();
        e.tmdb_image_base = tmdb.image_base();
        cloud::set_endpoints_override(e);
        auto made = cloud::make_cloud_client();
        client = *made;
        client->tmdb_key = kTmdbKey;
    }
    ~CatalogTest() override { cloud::set_endpoints_override(std::nullopt); }

    // Points the cloud bases at `origin`.
    void set_cloud_origin(const std::string& origin) {
        cloud::Endpoints e = cloud::endpoints();
        e.cloud_origin = origin;
        e.cloud_account = origin + "/api/account";
        e.cloud_v2 = origin + "/api/v2";
        e.cloud_v1 = origin + "/api/v1";
        cloud::set_endpoints_override(e);
    }
    void point_api_base_at(const std::string& base) {
        cloud::Endpoints e = cloud::endpoints();
        e.tmdb_api_base = base;
        cloud::set_endpoints_override(e);
    }

    void save_session(const cloud::StoredSession& s) { ASSERT_TRUE(cloud::save_session(s).ok()); }
    void sign_in_kids(bool kids = true, std::string language = "en-US") {
        cloud::StoredSession s;
        s.access_token = "tok";
        s.refresh_token = "ref";
        s.profile_id = "p1";
        s.language = language;
        s.is_kid_profile = kids;
        save_session(s);
    }
    void save_content(const std::string& profile, const json& value) {
        ASSERT_TRUE(cloud::prefs_write(*app::prefs_dir(), "settings.profile." + profile + ".content.v1", value).ok());
    }
    std::string img(const std::string& size_and_path) const { return tmdb.image_base() + size_and_path; }

    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeTmdb tmdb;
    std::shared_ptr<cloud::CloudClient> client;
};

// A TMDB result object with a poster.
inline json tmdb_result(int64_t id, const std::string& title = "T", json extra = json::object()) {
    json r = {{"id", id}, {"title", title}, {"poster_path", "/p" + std::to_string(id) + ".jpg"}};
    r.update(extra);
    return r;
}

inline json tmdb_page(json results, json extra = json::object()) {
    json page = {{"page", 1}, {"results", std::move(results)}};
    page.update(extra);
    return page;
}

}  // namespace brivanta::testing
