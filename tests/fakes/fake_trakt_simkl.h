// Loopback fakes of Trakt and Simkl, and the cloud routes the tracker code needs beside them.
//
//   FakeCloud cloud;                         // the cloud service (points the endpoints at itself)
//   FakeTraktSimkl trackers(cloud);          // Trakt under /trakt/, Simkl under /simkl/ of its
//                                            // own server; the endpoints' bases point there
//   int64_t row = trackers.add_connection("trakt", "trakt-at", "trakt-rt");
//   ... run the code under test ...
//   auto sent = trackers.peer.requests("POST", "/trakt/sync/history");
//
// On the fake cloud it adds the account's "metadatas" rows (GET, POST and DELETE)
// and a watchlist that keeps its entries ("sync/watchlist" add, status and delete, the paged
// "sync/watchlists"). Trakt accepts only the access tokens it issued (add_connection issues
// one) and renews them at "oauth/token" with single-use refresh tokens; Simkl accepts any
// token. The library reads answer what `set_trakt_get` and `set_simkl_get` gave. Every other
// tracker path used by the push answers 201 {} (204 for a DELETE). Replies
// can be scripted on `peer` as on any FakeCloud.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/json.h"
#include "fakes/fake_cloud.h"

namespace brivanta::testing {

class FakeTraktSimkl {
public:
    explicit FakeTraktSimkl(FakeCloud& cloud);
    ~FakeTraktSimkl();
    FakeTraktSimkl(const FakeTraktSimkl&) = delete;
    FakeTraktSimkl& operator=(const FakeTraktSimkl&) = delete;

    // A metadatas row of the account; a Trakt row's tokens become valid at the fake Trakt.
    int64_t add_connection(const std::string& name, const std::string& access_token, const std::string& refresh_token,
                           bool active = true);
    json rows() const;
    // Trakt's device sign-in: "oauth/device/code" answers this user code (polling every
    // second), and "oauth/device/token" approves at once with tokens the fake Trakt accepts.
    void approve_device_login(const std::string& user_code);
    // A cloud watchlist element as the service lists it.
    void add_watchlist_entry(json element);
    json watchlist() const;
    // The Trakt playback lists ("sync/playback/movies" and ".../episodes").
    void set_trakt_playback(json movies, json episodes);
    bool trakt_token_valid(const std::string& access_token) const;
    // Answers of the library reads by path under the tracker's base ("sync/watchlist",
    // "sync/all-items/shows/completed", …). Unset lists answer [], unset activities {"all": "0"}.
    void set_trakt_get(const std::string& path, json answer);
    void set_simkl_get(const std::string& path, json answer);

    FakeCloud peer{false};

private:
    FakeReply trakt_route(const CloudRequest& r);

    FakeCloud& cloud_;
    mutable std::mutex mutex_;
    json rows_ = json::array();
    json watchlist_ = json::array();
    json playback_movies_ = json::array();
    json playback_episodes_ = json::array();
    std::map<std::string, json> trakt_gets_;
    std::map<std::string, json> simkl_gets_;
    std::set<std::string> trakt_access_;
    std::set<std::string> trakt_refresh_;
    int64_t next_row_ = 1;
    int next_token_ = 1;
    int next_entry_ = 1;
    std::optional<cloud::Endpoints> previous_;
};

}  // namespace brivanta::testing
