// The fixture of the tracker tests: a private home, the fake cloud (which Trakt and Simkl
// point at as well), the shared CloudClient registered as start-up does, app credentials in
// the environment, and a signed-in session with a selected profile.
#pragma once

#include <gtest/gtest.h>

#include "account/harness.h"
#include "cloud/client.h"
#include "store/vault.h"
#include "fakes/fake_cloud.h"
#include "support/test_support.h"

namespace brivanta::testing {

class TrackerFlow : public PrivateHome {
protected:
    TrackerFlow() {
        cloud = *cloud::make_cloud_client();
        dispatch::shared_state().put(cloud);
        tokens = fake.add_account("ann@example.com", "pw", "Ann");
        sign_in("p-main");
    }

    void sign_in(const std::string& profile) {
        store::StoredSession s;
        s.email = "ann@example.com";
        s.access_token = tokens.access_token;
        s.refresh_token = tokens.refresh_token;
        s.profile_id = profile;
        ASSERT_TRUE(store::save_session(s).ok());
    }

    FakeCloud fake;
    std::shared_ptr<cloud::CloudClient> cloud;
    FakeTokens tokens;
    ScopedEnv trakt_id{"BRIVANTA_TRAKT_CLIENT_ID", "trakt-cid"};
    ScopedEnv trakt_secret{"BRIVANTA_TRAKT_CLIENT_SECRET", "trakt-secret"};
    ScopedEnv simkl_id{"BRIVANTA_SIMKL_CLIENT_ID", "simkl id"};
    ScopedEnv simkl_secret{"BRIVANTA_SIMKL_CLIENT_SECRET", "simkl-secret"};
};

}  // namespace brivanta::testing
