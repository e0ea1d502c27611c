// The world of an add-on test: a private home (session vault), the fake cloud service with the
// add-on lists, account rows, resolvers and tracker rows, a fake of the debrid services'
// account endpoints, and a cloud client that trusts the test certificate of the TLS add-on
// servers. PikPak's sign-in is a fake that knows one e-mail/password and one refresh token.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "addons/key_check.h"
#include "addons/promotion.h"
#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "store/vault.h"
#include "fakes/fake_addons.h"
#include "fakes/fake_addons_cloud.h"
#include "fakes/fake_catalog_cloud.h"
#include "fakes/fake_cloud.h"
#include "fakes/fake_debrid.h"
#include "fakes/tls_loopback.h"
#include "support/test_support.h"

namespace brivanta::testing {

inline constexpr const char* kEmail = "a@b.c";
inline constexpr const char* kPikPakLogin = "pik@example.com:secret-pw";
inline constexpr const char* kPikPakRefresh = "pikpak-refresh-1";

class AddonsTest : public ::testing::Test {
protected:
    AddonsTest() {
        cloud::set_endpoints_override(debrid.endpoints_for(cloud.endpoints()));
        client = *cloud::make_cloud_client();
        client->http = *net::make_http_client({cloud::user_agent(), std::chrono::seconds(30), test_certificate().ca_file});
        addons::reset_legacy_promotion();
        addons::set_pikpak_auth({
            [this](const net::HttpClient&, const std::string& credential) -> Result<addons::PikPakTokens> {
                std::lock_guard<std::mutex> g(pikpak_mutex);
                ++pikpak_sign_ins;
                if (credential == kPikPakLogin) {
                    remembered[credential] = "pikpak-new-token";
                    return addons::PikPakTokens{"pikpak-new-token", std::string("user-77")};
                }
                if (credential == kPikPakRefresh) return addons::PikPakTokens{"pikpak-refresh-2", std::nullopt};
                return fail("PikPak rejected the credential " + credential);
            },
            [this](const std::string& credential) -> std::optional<std::string> {
                std::lock_guard<std::mutex> g(pikpak_mutex);
                auto it = remembered.find(credential);
                if (it == remembered.end()) return std::nullopt;
                std::string token = it->second;
                remembered.erase(it);
                return token;
            }});
    }
    ~AddonsTest() override {
        addons::set_pikpak_auth({});
        cloud::set_endpoints_override(std::nullopt);
    }

    // An account at the fake cloud and a stored session for its profile "p1".
    FakeTokens sign_in() {
        if (!cloud.edit([](FakeCloudState& st) { return st.account(kEmail) != nullptr; }))
            cloud.add_account(kEmail, "pw", "Ann");
        FakeTokens t = cloud.issue_tokens(kEmail, "p1");
        store::StoredSession s;
        s.email = kEmail;
        s.access_token = t.access_token;
        s.refresh_token = t.refresh_token;
        s.profile_id = "p1";
        EXPECT_TRUE(store::save_session(s).ok());
        return t;
    }
    template <typename F>
    void account(F&& f) {
        cloud.edit([&](FakeCloudState& st) {
            f(*st.account(kEmail));
            return 0;
        });
    }
    json stored_packages() {
        return cloud.edit([](FakeCloudState& s) { return s.account(kEmail)->sync_thirdparties; });
    }
    json account_rows() {
        return cloud.edit([](FakeCloudState& s) { return s.account(kEmail)->thirdparties; });
    }

    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeCloud cloud;
    FakeCatalogCloud catalog{cloud};
    FakeAddonsCloud addon_routes{cloud};
    FakeDebrid debrid;
    std::shared_ptr<cloud::CloudClient> client;

    std::mutex pikpak_mutex;
    int pikpak_sign_ins = 0;
    std::map<std::string, std::string> remembered;
};

// A manifest offering the named resources (texts), with the TMDB and IMDb prefixes.
inline json manifest_with(json resources, json extra = json::object()) {
    json m = {{"id", "org.example"}, {"name", "Example"}, {"resources", std::move(resources)},
              {"idPrefixes", {"tt", "tmdb:"}}};
    m.update(extra);
    return m;
}

}  // namespace brivanta::testing
