// An in-process fake of the Brivanta cloud service on 127.0.0.1 and an ephemeral port, for
// tests. It speaks the response envelope and keeps accounts, profiles (with PINs), devices,
// watched marks, playback histories, add-on rows and playlist rows in memory, issues and
// checks bearer tokens, and records every request it gets.
//
//   FakeCloud cloud;                          // points the endpoints record at itself
//   auto tokens = cloud.add_account("a@b.c", "pw", "Ann");
//   cloud.script("GET", "/api/v2/account/profiles", FakeReply::status(500, "down"));
//   ... run the code under test ...
//   EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);
//
// Routes are matched by method and path, segment by segment, after percent-decoding each
// segment; "{}" in a pattern matches any one segment. Scripted replies are used first (in the
// order given, each a number of times), then handlers added with `on` (the last added wins),
// then the built-in routes; anything else answers 404. Other routes are added by the tests that need them with `on`
// or extend the built-ins here.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/endpoints.h"
#include "core/json.h"
#include "fakes/loopback_server.h"

namespace brivanta::testing {

struct CloudRequest {
    std::string method;
    std::string target;                 // path and query exactly as sent
    std::string path;                   // the raw path (no query)
    std::vector<std::string> segments;  // the path's segments, each percent-decoded
    std::map<std::string, std::string> query;  // decoded query parameters
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::map<std::string, std::string> form_parts;  // the text parts of a multipart body

    // The value of a header (any case), or "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    // The body as JSON (null when it is not JSON).
    json json_body() const;
};

// One answer: status, raw body bytes (served as they are), and how to misbehave.
struct FakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering
    // Announce the whole body but send only this many bytes, then drop the connection.
    std::optional<size_t> cut_after;
    // Extra response headers.
    std::vector<std::pair<std::string, std::string>> headers;

    static FakeReply ok(json data);                           // {"success":true,"data":…}
    static FakeReply ok_without_data();                       // {"success":true}
    static FakeReply refused(int status, std::string message);  // {"success":false,"message":…}
    static FakeReply raw(int status, std::string body, std::string content_type = "application/json");
};

using FakeHandler = std::function<FakeReply(const CloudRequest&)>;

struct FakeTokens {
    std::string access_token;
    std::string refresh_token;
};

struct CloudAccount {
    int64_t id = 0;
    std::string email;
    std::string password;
    std::string display_name;
    json profiles = json::array();             // rows as the service lists them
    std::map<std::string, std::string> pins;  // profile id -> PIN
    json devices = json::array();
    json watched = json::array();
    json histories = json::array();
    json thirdparties = json::array();       // account add-on rows
    json sync_thirdparties = json::array();  // synced add-on packages
    json playlists = json::array();
};

struct FakeCloudState {
    std::vector<CloudAccount> accounts;
    // Issued tokens: access token -> (account e-mail, profile id); refresh token -> e-mail.
    std::map<std::string, std::pair<std::string, std::string>> access;
    std::map<std::string, std::string> refresh;
    bool rotate_refresh_tokens = true;  // a renewal answers a new refresh token
    int64_t expires_in = 3600;

    CloudAccount* account(const std::string& email);
};

class FakeCloud {
public:
    // Starts the server and, unless told not to, points the process's endpoints record at it
    // until the fake is destroyed (the record in force before comes back then).
    explicit FakeCloud(bool use_as_endpoints = true);
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    std::string origin() const { return server_.origin(); }
    // Every origin of the record pointed at this fake.
    cloud::Endpoints endpoints() const;
    // Writes that record as an endpoints file (for BRIVANTA_ENDPOINTS_FILE) and returns its path.
    std::filesystem::path write_endpoints_file(const std::filesystem::path& folder) const;

    // ---- scripting ----
    void script(const std::string& method, const std::string& pattern, FakeReply reply, int times = 1);
    void on(const std::string& method, const std::string& pattern, FakeHandler handler);

    // ---- state ----
    // Adds an account with one default profile "p-main" and signs it in.
    FakeTokens add_account(const std::string& email, const std::string& password, const std::string& display_name);
    // New tokens for an account (and profile).
    FakeTokens issue_tokens(const std::string& email, const std::string& profile_id = "");
    // Issues tokens for the account and profile and saves them as this machine's signed-in
    // session, as a sign-in would; false when the session could not be saved.
    bool store_signed_in_session(const std::string& email, const std::string& profile_id);
    // The access token stops being accepted (as if it expired).
    void revoke_access(const std::string& access_token);
    bool is_valid_access(const std::string& access_token) const;
    // Runs `f` on the state under the fake's lock.
    template <typename F>
    auto edit(F&& f) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return f(state_);
    }

    // ---- the request log ----
    std::vector<CloudRequest> requests() const;
    // Requests whose method and path match (pattern as for routes).
    std::vector<CloudRequest> requests(const std::string& method, const std::string& pattern) const;
    size_t count(const std::string& method, const std::string& pattern) const;
    void clear_requests();

    // The account of a request's bearer token, or nullptr (the caller then answers 401).
    // Call with the state lock held (inside handlers it is).
    CloudAccount* authorised(const CloudRequest& request);

private:
    struct Route {
        std::string method;
        std::vector<std::string> pattern;
        FakeHandler handler;
    };
    struct Scripted {
        std::string method;
        std::vector<std::string> pattern;
        FakeReply reply;
        int times;
    };

    FakeReply dispatch(const CloudRequest& request);
    std::optional<FakeReply> builtin(const CloudRequest& request);
    FakeTokens issue_locked(const std::string& email, const std::string& profile_id);

    void serve(const httplib::Request& req, httplib::Response& res);

    bool owns_endpoints_;
    std::optional<cloud::Endpoints> previous_endpoints_;
    mutable std::recursive_mutex mutex_;
    FakeCloudState state_;
    std::vector<Route> routes_;
    std::vector<Scripted> scripted_;
    std::vector<CloudRequest> log_;
    LoopbackServer server_;  // last: it starts after the state above exists and stops first
};

}  // namespace brivanta::testing
