// The world of the watch-state tests: a private home, the fake cloud with its watchlist
// routes, a signed-in account profile (a fresh profile id per test, so the once-per-run
// watchlist memory of one test never meets another's), the shared CloudClient, and a sink
// that records the tracker actions the commands queue.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "account/harness.h"
#include "cloud/client.h"
#include "dispatch/state.h"
#include "fakes/fake_trakt_simkl.h"
#include "library/tracker_action.h"
#include "store/vault.h"

namespace brivanta::testing {

class WatchState : public PrivateHome {
protected:
    WatchState() {
        static int next = 0;
        profile = "watch-" + std::to_string(++next);
        cloud = *cloud::make_cloud_client();
        dispatch::shared_state().put(cloud);
        fake.add_account("ann@example.com", "pw", "Ann");
        tokens = fake.issue_tokens("ann@example.com", profile);
        sign_in(tokens.refresh_token);
        previous_sink = library::set_tracker_action_sink(
            [this](const cloud::CloudClient&, const library::PendingAction& a, const std::optional<std::string>& for_profile) {
                std::lock_guard<std::mutex> lock(mutex);
                queued.push_back(a);
                queued_for.push_back(for_profile);
            });
    }
    ~WatchState() override { library::set_tracker_action_sink(previous_sink); }

    void sign_in(const std::string& refresh_token) {
        store::StoredSession s;
        s.email = "ann@example.com";
        s.access_token = tokens.access_token;
        s.refresh_token = refresh_token;
        s.profile_id = profile;
        ASSERT_TRUE(store::save_session(s).ok());
    }
    std::vector<library::PendingAction> actions() {
        std::lock_guard<std::mutex> lock(mutex);
        return queued;
    }
    // The profile each action was queued for, in queuing order (none: the signed-in one).
    std::vector<std::optional<std::string>> action_profiles() {
        std::lock_guard<std::mutex> lock(mutex);
        return queued_for;
    }
    void clear_actions() {
        std::lock_guard<std::mutex> lock(mutex);
        queued.clear();
        queued_for.clear();
    }
    // The request bodies of one route of the fake cloud.
    std::vector<json> bodies(const std::string& method, const std::string& pattern) {
        std::vector<json> out;
        for (const auto& r : fake.requests(method, pattern)) out.push_back(r.json_body());
        return out;
    }

    FakeCloud fake;
    FakeTraktSimkl trackers{fake};
    std::shared_ptr<cloud::CloudClient> cloud;
    FakeTokens tokens;
    std::string profile;
    std::mutex mutex;
    std::vector<library::PendingAction> queued;
    std::vector<std::optional<std::string>> queued_for;
    library::TrackerActionSink previous_sink;
};

inline library::PendingAction pending(std::string op, std::string tmdb, std::string kind = "movie",
                                      int32_t season = 0, int32_t episode = 0, int32_t progress = 0,
                                      std::optional<std::string> imdb = std::nullopt) {
    return {std::move(op), std::move(tmdb), std::move(imdb), std::move(kind), season, episode, progress};
}

}  // namespace brivanta::testing
