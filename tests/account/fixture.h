// The fixture of the account flows: a private home, the fake account service as the cloud
// origin, and the shared CloudClient registered as start-up does.
#pragma once

#include <filesystem>

#include "account/harness.h"
#include "cloud/client.h"
#include "store/vault.h"
#include "fakes/fake_account.h"

namespace brivanta::testing {

class AccountFlow : public PrivateHome {
protected:
    AccountFlow() : endpoints("BRIVANTA_ENDPOINTS_FILE", fake.endpoints_file(home.root().string()).c_str()) {
        dispatch::shared_state().put(*cloud::make_cloud_client());
    }

    // An account with a default main profile, a kids profile and a protected one.
    void add_family(const std::string& email = "ann@example.com") {
        fake.add_account({email,
                          "secret",
                          "Ann",
                          {{"main", "Ann", false, true, std::nullopt, "de", "01"},
                           {"kid", "Kiddo", true, false, std::nullopt, std::nullopt, "104"},
                           {"locked", "Boss", false, false, "1234", std::nullopt, std::nullopt}},
                          {},
                          {},
                          {}});
    }

    Result<ordered_json> login(const std::string& email = "ann@example.com", const std::string& password = "secret") {
        return run_command("auth_login", {{"email", email}, {"password", password}});
    }

    store::StoredSession stored() { return *store::load_session(); }

    FakeAccountService fake;
    ScopedEnv endpoints;
};

}  // namespace brivanta::testing
