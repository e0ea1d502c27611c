// The world of a catalogue test: a private home (session vault and preferences), the fake
// cloud service with the catalogue's routes, the fake TMDB, the endpoints record pointed at
// both, and a cloud client holding a TMDB key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/setup.h"
#include "platform/folders.h"
#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "store/prefs.h"
#include "store/vault.h"
#include "fakes/fake_catalog_cloud.h"
#include "fakes/fake_cloud.h"
#include "fakes/fake_tmdb.h"
#include "support/test_support.h"

namespace brivanta::testing {

inline constexpr const char* kTmdbKey = "KEY123secret";

class CatalogTest : public ::testing::Test {
protected:
    CatalogTest() {
        cloud::Endpoints e = cloud.endpoints();
        e.tmdb_api_base = tmdb.api_base();
        e.tmdb_api_alt_base = tmdb.alt_base();
        e.tmdb_image_base = tmdb.image_base();
        cloud::set_endpoints_override(e);
        auto made = cloud::make_cloud_client();
        client = *made;
        client->tmdb_key = kTmdbKey;
    }
    ~CatalogTest() override { cloud::set_endpoints_override(std::nullopt); }

    void point_api_base_at(const std::string& base) {
        cloud::Endpoints e = cloud::endpoints();
        e.tmdb_api_base = base;
        cloud::set_endpoints_override(e);
    }

    void save_session(const store::StoredSession& s) { ASSERT_TRUE(store::save_session(s).ok()); }
    // An account at the fake cloud and a stored session for its profile "p1".
    FakeTokens sign_in(bool kids = false, std::string language = "en-US") {
        if (!cloud.edit([](FakeCloudState& st) { return st.account("a@b.c") != nullptr; }))
            cloud.add_account("a@b.c", "pw", "Ann");
        FakeTokens t = cloud.issue_tokens("a@b.c", "p1");
        store::StoredSession s;
        s.email = "a@b.c";
        s.access_token = t.access_token;
        s.refresh_token = t.refresh_token;
        s.profile_id = "p1";
        s.language = language;
        s.is_kid_profile = kids;
        save_session(s);
        return t;
    }
    void sign_in_kids() { sign_in(true); }
    // Changes the fake account's state.
    template <typename F>
    void account(F&& f) {
        cloud.edit([&](FakeCloudState& st) {
            f(*st.account("a@b.c"));
            return 0;
        });
    }
    void save_content(const std::string& profile, const json& value) {
        ASSERT_TRUE(store::prefs_write(*platform::prefs_dir(), "settings.profile." + profile + ".content.v1", value).ok());
    }
    std::string img(const std::string& size_and_path) const { return tmdb.image_base() + size_and_path; }

    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeCloud cloud;
    FakeCatalogCloud catalog{cloud};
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
