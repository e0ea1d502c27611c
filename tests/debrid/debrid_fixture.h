// The world of a debrid test: a private home with a signed-in session, the fake debrid
// services and resolver rows (tests/fakes/debrid_services.h), a cloud client, and a pacer whose
// pauses only move its clock, so a 45-second deadline passes at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/client.h"
#include "store/vault.h"
#include "debrid/toolkit.h"
#include "fakes/debrid_services.h"
#include "support/test_support.h"

namespace brivanta::testing {

class FakePacer final : public debrid::Pacer {
public:
    Clock::time_point now() override { return start_ + elapsed; }
    void pause(std::chrono::milliseconds length) override {
        elapsed += length;
        ++pauses;
    }
    std::chrono::milliseconds elapsed{0};
    int pauses = 0;

private:
    Clock::time_point start_ = Clock::now();
};

inline constexpr const char* kHash = "0123456789abcdef0123456789abcdef01234567";
inline constexpr const char* kKey = "KEY-abcdef-123456";  // longer than 7 bytes: masked

class DebridTest : public ::testing::Test {
protected:
    DebridTest() {
        auto made = cloud::make_cloud_client();
        client = *made;
    }

    void sign_in(std::optional<std::string> profile = "p-main") {
        store::StoredSession s;
        s.email = "a@b.c";
        s.access_token = "at-session";
        s.profile_id = std::move(profile);
        ASSERT_TRUE(store::save_session(s).ok());
    }

    // A job for one provider flow, with its magnet built as the dispatch builds it.
    debrid::ProviderJob job(const std::string& provider, bool add_to_cloud = true, std::string key = kKey) {
        debrid::ProviderJob j;
        j.provider = provider;
        j.http = client->http;
        j.access_token = "at-session";
        j.resolver = {provider, std::move(key), 7, add_to_cloud};
        j.info_hash = kHash;
        j.request.info_hash = kHash;
        j.magnet = debrid::build_magnet_uri(kHash, std::nullopt, {});
        j.pacer = &pacer;
        return j;
    }

    static FakeReply ok(const json& body) { return FakeDebridServices::json_reply(body); }

    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeDebridServices fake;
    std::shared_ptr<cloud::CloudClient> client;
    FakePacer pacer;
};

}  // namespace brivanta::testing
