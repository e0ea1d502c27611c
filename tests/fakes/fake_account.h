// A fake of the cloud service's account side on loopback: accounts with passwords, profiles
// with PINs, kids and default flags, avatars, this account's devices, the synchronised add-on
// list, the account watchlist (entries are added, looked up by title, listed page by page with
// the title's meta when one is set, and deleted), and the watched marks a guest library
// hand-over posts (the marks are listed back), token renewal after the access tokens expired, the debrid resolver rows, the playback progress
// posts, the IPTV playlist rows and the playlist sync record (one entry per playlist URL and
// profile; a write replaces its entry). It speaks the service's envelope, records every request (method, decoded
// path, raw target, headers, body), and lets a test answer any request itself (`intercept`)
// to script failures or hold a request while it acts.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/loopback_server.h"

namespace brivanta::testing {

struct FakeProfile {
    std::string id;
    std::string name;
    bool kid = false;
    bool is_default = false;
    std::optional<std::string> pin;
    std::optional<std::string> language;
    std::optional<std::string> avatar;
};

struct FakeAccount {
    std::string email;
    std::string password;
    std::optional<std::string> display_name;
    std::vector<FakeProfile> profiles;
    std::vector<json> devices;    // entries as the service lists them
    std::vector<json> watchlist;  // bodies of "sync/watchlist" posts
    std::vector<json> watched;    // bodies of "meta/watched" posts
    std::vector<json> sync_thirdparties;  // the synchronised add-on package rows
    std::vector<std::string> watchlist_ids;  // the entry id of each of `watchlist`
    std::vector<json> playlists;  // the IPTV playlist rows the service lists
    std::vector<json> resolvers;  // the debrid resolver rows the account lists
    std::vector<json> playback;   // bodies of "account/playback/insert" posts
    std::vector<json> playlist_sync;  // the playlist sync record's entries
    int playlist_sync_posts = 0;      // writes of the playlist sync record
};

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded
    std::string target;  // as sent, percent escapes kept
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const;
};

class FakeAccountService {
public:
    FakeAccountService();
    ~FakeAccountService();

    // The origin; `endpoints_file` writes a file for BRIVANTA_ENDPOINTS_FILE into `dir` that
    // points the cloud origin at it.
    std::string origin() const { return server_.origin(); }
    std::string endpoints_file(const std::string& dir) const;

    void add_account(FakeAccount account);
    // A copy of the stored account (empty email when unknown).
    FakeAccount account(const std::string& email) const;
    // Changes the stored account under the fake's lock.
    void edit_account(const std::string& email, const std::function<void(FakeAccount&)>& edit);
    // The profiles that a registration creates for the new account.
    void set_registration_profiles(std::vector<FakeProfile> profiles);
    // When false, device registrations answer 201 but add nothing to the list.
    void set_registration_adds_device(bool adds);
    // With a limit, the registration of a device the account does not list is refused with
    // 403 while the account lists `limit` devices or more (0: no limit).
    void set_device_limit(size_t limit);
    // The meta object ({"name", "poster", ...}) the watchlist listing gives the title of
    // `type` ("movie" or "tv") and TMDB id `tmdb`.
    void set_title_meta(const std::string& type, const std::string& tmdb, json meta);

    // Every access token issued so far stops being accepted, as when they expire; their refresh
    // tokens ("POST /api/v2/refresh") still give new ones for the same account and profile.
    void expire_access_tokens();

    // A test hook run before the fake's own handling; returning true means the hook answered.
    using Intercept = std::function<bool(const RecordedRequest&, httplib::Response&)>;
    void intercept(Intercept hook);

    std::vector<RecordedRequest> requests() const;
    // The recorded requests whose decoded path ends with `suffix` (and whose method matches
    // when one is given).
    std::vector<RecordedRequest> requests_to(const std::string& suffix, const std::string& method = "") const;
    void clear_requests();

    // A ready envelope body.
    static std::string envelope(bool success, const json& data = nullptr, const std::string& message = "");

private:
    void route();
    // The account of the request's bearer token, or nullptr (the answer is then 401).
    FakeAccount* authorised(const httplib::Request& req, httplib::Response& res);
    void handle(const httplib::Request& req, httplib::Response& res,
                const std::function<void(const httplib::Request&, httplib::Response&)>& own);

    mutable std::mutex mutex_;
    std::vector<FakeAccount> accounts_;
    std::map<std::string, std::string> tokens_;      // access token -> email
    std::map<std::string, std::string> pin_tokens_;  // PIN token -> profile id
    std::map<std::string, std::string> token_profiles_;  // access token -> selected profile id
    std::map<std::string, std::string> refresh_tokens_;  // refresh token -> its access token
    std::vector<FakeProfile> registration_profiles_;
    bool registration_adds_device_ = true;
    size_t device_limit_ = 0;
    std::map<std::string, json> title_meta_;  // "{type}:{tmdb}" -> meta object
    std::vector<RecordedRequest> requests_;
    Intercept intercept_;
    int counter_ = 0;
    LoopbackServer server_;  // last: it stops first, before the state its handlers use is gone
};

}  // namespace brivanta::testing
