/*
 * Serves an in-memory account service over HTTP, where a client can log in, pick profiles and read
 * and write account data. `route` registers the handlers once, from the constructor. A request
 * then goes through `handle`, which records it, offers it to an optional hook and otherwise runs
 * the route's own function under `mutex_`. Past login, refresh and registration, route functions
 * find the caller by bearer token through `authorised` and work on the stored account directly.
 * Tests set up and inspect the same state through public methods that take the same mutex, so
 * route functions must not call those.
 */
#include "fakes/fake_account.h"

#include <algorithm>
#include <fstream>

namespace brivanta::testing {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The PIN itself stays out of the answer; a client sees just whether one is set. An unset language
// or avatar is sent as null, not left out.
json profile_json(const FakeProfile& p) {
    json o;
    o["profileId"] = p.id;
    o["profileName"] = p.name;
    o["isKidProfile"] = p.kid;
    o["isDefault"] = p.is_default;
    o["pinEnabled"] = p.pin.has_value();
    o["language"] = p.language ? json(*p.language) : json(nullptr);
    o["avatarId"] = p.avatar ? json(*p.avatar) : json(nullptr);
    return o;
}

// The TMDB id of a watchlist post body, as text.
std::string watchlist_tmdb(const json& body) {
    // A body without an `ids` object gives an empty string, as does an id that is neither text nor
    // number. The number 603 and the text "603" both give 603, so entries match whichever form the
    // client posted.
    if (!body.is_object() || !body.contains("ids") || !body["ids"].is_object()) return "";
    const json& id = body["ids"].value("tmdb", json());
    return id.is_string() ? id.get<std::string>() : id.is_number() ? id.dump() : "";
}

void answer(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

}  // namespace

// Finds the header in any letter case: `handle` stores the names in lower case and the lookup
// lowers `name` too. A header that was not sent reads as an empty string, the same as one sent
// empty.
std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

// A null `data` and an empty `message` are left out of the body, which is why failure answers pass
// nullptr. An empty array or object is not null and is kept, so an empty list is sent as
// {"data":[],"success":true}.
std::string FakeAccountService::envelope(bool success, const json& data, const std::string& message) {
    json o{{"success", success}};
    if (!message.empty()) o["message"] = message;
    if (!data.is_null()) o["data"] = data;
    return o.dump();
}

FakeAccountService::FakeAccountService() {
    registration_profiles_ = {{"main", "Main", false, true, std::nullopt, std::nullopt, std::nullopt}};
    route();
}

FakeAccountService::~FakeAccountService() = default;

std::string FakeAccountService::endpoints_file(const std::string& dir) const {
    std::string path = dir + "/endpoints.json";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before the path is returned.
    std::ofstream(path) << json{{"cloud", origin()}}.dump();
    return path;
}

void FakeAccountService::add_account(FakeAccount account) {
    std::scoped_lock lock(mutex_);
    accounts_.push_back(std::move(account));
}

// Returns a copy taken under the lock, so it does not follow later requests; call again to see new
// state. An unknown email gives a default-constructed account, not an error.
FakeAccount FakeAccountService::account(const std::string& email) const {
    std::scoped_lock lock(mutex_);
    for (const auto& a : accounts_)
        if (a.email == email) return a;
    return {};
}

// Runs `edit` on the stored account itself while the mutex is held, so `edit` must not call back
// into the service's locking methods. An unknown email changes nothing.
void FakeAccountService::edit_account(const std::string& email, const std::function<void(FakeAccount&)>& edit) {
    std::scoped_lock lock(mutex_);
    for (auto& a : accounts_)
        if (a.email == email) edit(a);
}

void FakeAccountService::set_registration_profiles(std::vector<FakeProfile> profiles) {
    std::scoped_lock lock(mutex_);
    registration_profiles_ = std::move(profiles);
}

void FakeAccountService::set_registration_adds_device(bool adds) {
    std::scoped_lock lock(mutex_);
    registration_adds_device_ = adds;
}

// 0 means no limit. The limit stops new devices only; one already listed can register again.
void FakeAccountService::set_device_limit(size_t limit) {
    std::scoped_lock lock(mutex_);
    device_limit_ = limit;
}

// The key joins type and id, for example movie:603, and the watchlist listing builds the same key
// from the posted body, so both parts must match exactly.
void FakeAccountService::set_title_meta(const std::string& type, const std::string& tmdb, json meta) {
    std::scoped_lock lock(mutex_);
    title_meta_[type + ":" + tmdb] = std::move(meta);
}

void FakeAccountService::expire_access_tokens() {
    std::scoped_lock lock(mutex_);
    std::map<std::string, std::string> expired;
    // The swap leaves `tokens_` empty, so old access tokens now get 401, while `expired` still
    // names their owners. The loop then replaces the access token in a refresh entry with
    // "expired:" and the owner's email, which the refresh route reads back. An entry marked by an
    // earlier call is no key of `expired` and stays as it is.
    tokens_.swap(expired);
    // Their owners stay known to the refresh tokens issued with them.
    for (auto& [refresh, access] : refresh_tokens_)
        if (auto it = expired.find(access); it != expired.end()) access = "expired:" + it->second;
}

void FakeAccountService::intercept(Intercept hook) {
    std::scoped_lock lock(mutex_);
    intercept_ = std::move(hook);
}

std::vector<RecordedRequest> FakeAccountService::requests() const {
    std::scoped_lock lock(mutex_);
    return requests_;
}

// Compares the end of the path, without the query string, so /account/profiles finds
// /api/v2/account/profiles. An empty `method` accepts any. It works on the copy from `requests`,
// which does the locking.
std::vector<RecordedRequest> FakeAccountService::requests_to(const std::string& suffix, const std::string& method) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests()) {
        // The size check comes first because the subtraction would wrap for a path shorter than
        // the suffix.
        bool ends = r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (ends && (method.empty() || r.method == method)) out.push_back(r);
    }
    return out;
}

void FakeAccountService::clear_requests() {
    std::scoped_lock lock(mutex_);
    requests_.clear();
}

// Turns the bearer token into its account, or answers 401 itself and returns null, so callers just
// return. The pointer goes into `accounts_` and may be used only while the mutex is held, which
// `handle` ensures for the whole route function. A token also fails when no account has its email
// any more.
FakeAccount* FakeAccountService::authorised(const httplib::Request& req, httplib::Response& res) {
    std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    auto it = auth.rfind(prefix, 0) == 0 ? tokens_.find(auth.substr(prefix.size())) : tokens_.end();
    if (it != tokens_.end())
        for (auto& a : accounts_)
            if (a.email == it->second) return &a;
    answer(res, 401, envelope(false, nullptr, "Invalid access token"));
    return nullptr;
}

void FakeAccountService::handle(const httplib::Request& req, httplib::Response& res,
                                const std::function<void(const httplib::Request&, httplib::Response&)>& own) {
    RecordedRequest rec{req.method, req.path, req.target, {}, req.body};
    for (const auto& [k, v] : req.headers) rec.headers.emplace(lower(k), v);
    Intercept hook;
    {
        std::scoped_lock lock(mutex_);
        // Recorded before the hook and the token check, so a request that is refused or taken over
        // still shows in `requests`.
        requests_.push_back(rec);
        // Copied so that the hook can run after the lock is released: it may then wait or call the
        // service's own methods without a deadlock, and a new hook set meanwhile does not disturb
        // it. A hook that returns true ends the request, so it has to fill in the response.
        hook = intercept_;
    }
    if (hook && hook(rec, res)) return;
    // Held for the whole route function, which makes these functions run one at a time and lets
    // them use the shared state without locking.
    std::scoped_lock lock(mutex_);
    own(req, res);
}

void FakeAccountService::route() {
    auto& s = server_.server;
    // Registers one route. `own` is copied into the handler, and the handler keeps `this`, so the
    // service must stay at one address while the server runs. A method name other than GET, POST
    // or PUT is registered as DELETE.
    auto on = [this, &s](const char* method, const std::string& pattern,
                         std::function<void(const httplib::Request&, httplib::Response&)> own) {
        auto handler = [this, own](const httplib::Request& req, httplib::Response& res) { handle(req, res, own); };
        std::string m = method;
        if (m == "GET") s.Get(pattern, handler);
        else if (m == "POST") s.Post(pattern, handler);
        else if (m == "PUT") s.Put(pattern, handler);
        else s.Delete(pattern, handler);
    };
    // Parses without exceptions: a malformed body gives a discarded value, for which `is_object`
    // is false. Routes that test `is_object` rely on this.
    auto body_of = [](const httplib::Request& req) { return json::parse(req.body, nullptr, false); };
    // Issues a linked pair: `tokens_` maps the access token to the email, `refresh_tokens_` maps
    // the refresh token to the access token. With `counter_` at 4 the pair is tok-5 and ref-tok-5.
    // The counter also numbers profiles, PIN tokens and watchlist entries, so numbers of one kind
    // need not be consecutive.
    auto issue_token = [this](const std::string& email, const std::optional<std::string>& profile) {
        std::string token = "tok-" + std::to_string(++counter_);
        tokens_[token] = email;
        json data{{"access_token", token}, {"refresh_token", "ref-" + token}, {"expires_in", 3600}, {"token_type", "Bearer"}};
        refresh_tokens_["ref-" + token] = token;
        if (profile) {
            data["profile_id"] = *profile;
            token_profiles_[token] = *profile;
        }
        return envelope(true, data);
    };
    auto find_profile = [](FakeAccount& a, const std::string& id) -> FakeProfile* {
        for (auto& p : a.profiles)
            if (p.id == id) return &p;
        return nullptr;
    };
    // A protected profile wants a PIN token issued for it.
    auto pin_ok = [this](const FakeProfile& p, const std::string& token) {
        // A profile without a PIN passes whatever the token is. A token issued for another profile
        // fails. Checking does not use the token up.
        if (!p.pin) return true;
        auto it = pin_tokens_.find(token);
        return it != pin_tokens_.end() && it->second == p.id;
    };

    on("POST", "/api/v2/login", [=, this](const httplib::Request& req, httplib::Response& res) {
        json b = body_of(req);
        for (auto& a : accounts_)
            if (b.is_object() && b.value("email", "") == a.email && b.value("password", "") == a.password)
                return answer(res, 200, issue_token(a.email, std::nullopt));
        answer(res, 401, envelope(false, nullptr, "Invalid email or password"));
    });
    on("POST", "/api/v2/refresh", [=, this](const httplib::Request& req, httplib::Response& res) {
        json b = body_of(req);
        std::string refresh = b.is_object() && b["refresh_token"].is_string() ? b["refresh_token"].get<std::string>() : "";
        auto it = refresh_tokens_.find(refresh);
        if (it == refresh_tokens_.end()) return answer(res, 401, envelope(false, nullptr, "Invalid refresh token"));
        std::string old = it->second;
        std::string email;
        if (old.rfind("expired:", 0) == 0) email = old.substr(8);
        else if (auto t = tokens_.find(old); t != tokens_.end()) email = t->second;
        // The profile is stored under the access token, which is still needed after expiry has
        // replaced it by the email. Since the refresh token is "ref-" plus the access token,
        // dropping four characters restores it: ref-tok-5 gives tok-5.
        std::string access = old.rfind("expired:", 0) == 0 ? refresh.substr(4) : old;
        std::optional<std::string> profile;
        if (auto p = token_profiles_.find(access); p != token_profiles_.end()) profile = p->second;
        // A refresh token works once: it is erased before the new pair is issued, so a second use
        // gets 401. `it` must not be used after this.
        refresh_tokens_.erase(it);
        answer(res, 200, issue_token(email, profile));
    });
    on("POST", "/api/v2/register", [=, this](const httplib::Request& req, httplib::Response& res) {
        json b = body_of(req);
        std::string email = b.is_object() ? b.value("email", "") : "";
        // A taken email is refused with status 200 and success false, so a client has to read the
        // envelope and not just the status.
        for (auto& a : accounts_)
            if (a.email == email) return answer(res, 200, envelope(false, nullptr, "Email already registered"));
        accounts_.push_back({email, b.value("password", ""), std::nullopt, registration_profiles_, {}, {}, {}});
        answer(res, 200, envelope(true, json{{"id", 7}}));
    });
    on("GET", "/api/v2/account/information", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        json data{{"id", 42}, {"email", a->email}};
        if (a->display_name) data["display_name"] = *a->display_name;
        answer(res, 200, envelope(true, data));
    });
    on("GET", "/api/v2/account/profiles", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        json list = json::array();
        for (const auto& p : a->profiles) list.push_back(profile_json(p));
        answer(res, 200, envelope(true, list));
    });
    on("POST", "/api/v2/account/profile/create", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        json b = body_of(req);
        FakeProfile p{"p" + std::to_string(++counter_), b.value("profileName", ""), b.value("isKidProfile", false)};
        if (b["avatarId"].is_string()) p.avatar = b["avatarId"].get<std::string>();
        a->profiles.push_back(p);
        answer(res, 200, envelope(true, profile_json(p)));
    });
    on("POST", R"(/api/v2/account/profile/(.+)/verify-pin)", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        FakeProfile* p = find_profile(*a, req.matches[1]);
        if (!p) return answer(res, 404, envelope(false, nullptr, "Profile not found"));
        json b = body_of(req);
        // A wrong PIN is answered with 200 and verified false. A profile that has no PIN gets the
        // same answer, whatever was sent.
        if (p->pin && b.value("pin", "") == *p->pin) {
            std::string token = "pin-" + std::to_string(++counter_);
            pin_tokens_[token] = p->id;
            return answer(res, 200, envelope(true, json{{"verified", true}, {"token", token}}));
        }
        answer(res, 200, envelope(true, json{{"verified", false}, {"message", "Incorrect PIN"}}));
    });
    on("POST", R"(/api/v2/account/profile/(.+)/select)", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        FakeProfile* p = find_profile(*a, req.matches[1]);
        if (!p) return answer(res, 404, envelope(false, nullptr, "Profile not found"));
        json b = body_of(req);
        std::string pin_token = b.is_object() && b["token"].is_string() ? b["token"].get<std::string>() : "";
        if (!pin_ok(*p, pin_token)) return answer(res, 403, envelope(false, nullptr, "PIN required"));
        // The new token carries the profile, which playlist sync reads back and a refresh passes
        // on. The token used for this call stays valid.
        answer(res, 200, issue_token(a->email, p->id));
    });
    on("PUT", R"(/api/v2/account/profile/(.+)/pin)", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        FakeProfile* p = find_profile(*a, req.matches[1]);
        if (!p) return answer(res, 404, envelope(false, nullptr, "Profile not found"));
        if (!pin_ok(*p, req.get_header_value("X-Profile-Pin-Token")))
            return answer(res, 403, envelope(false, nullptr, "PIN required"));
        std::string pin = body_of(req).value("pin", "");
        // An empty or missing `pin` removes the PIN. PIN tokens are bound to the profile id, so
        // those issued earlier still pass after a change.
        if (pin.empty()) p->pin.reset();
        else p->pin = pin;
        answer(res, 200, envelope(true));
    });
    on("PUT", R"(/api/v2/account/profile/([^/]+))", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        FakeProfile* p = find_profile(*a, req.matches[1]);
        if (!p) return answer(res, 404, envelope(false, nullptr, "Profile not found"));
        if (!pin_ok(*p, req.get_header_value("X-Profile-Pin-Token")))
            return answer(res, 403, envelope(false, nullptr, "PIN required"));
        json b = body_of(req);
        // A missing name or kid flag keeps the old value, but a missing or null avatar or language
        // is cleared, so a client that wants to keep those must send them again.
        p->name = b.value("profileName", p->name);
        p->kid = b.value("isKidProfile", p->kid);
        p->avatar = b["avatarId"].is_string() ? std::optional<std::string>(b["avatarId"].get<std::string>()) : std::nullopt;
        p->language = b["language"].is_string() ? std::optional<std::string>(b["language"].get<std::string>()) : std::nullopt;
        answer(res, 200, envelope(true));
    });
    on("DELETE", R"(/api/v2/account/profile/([^/]+))", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        FakeProfile* p = find_profile(*a, req.matches[1]);
        if (!p) return answer(res, 404, envelope(false, nullptr, "Profile not found"));
        if (!pin_ok(*p, req.get_header_value("X-Profile-Pin-Token")))
            return answer(res, 403, envelope(false, nullptr, "PIN required"));
        // Compares with the id from the path, not with `p->id`, because `p` points into the list
        // being changed.
        std::erase_if(a->profiles, [&](const FakeProfile& q) { return q.id == req.matches[1]; });
        answer(res, 200, envelope(true));
    });
    on("GET", "/api/v2/account/avatars", [=, this](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        // The rows differ in shape: one has a text id and a `url` with spaces around it, the other
        // a numeric id and a bare name under `image`.
        json avatars = json::array({{{"id", "01"}, {"url", " https://img.example/01.png "}}, {{"id", 104}, {"image", "k.png"}}});
        answer(res, 200, envelope(true, json{{"avatars", avatars}}));
    });
    on("POST", "/api/v2/account/logout", [=, this](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        answer(res, 200, envelope(true));
    });
    on("POST", "/api/v2/sync/watchlist", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        std::string id = "w" + std::to_string(++counter_);
        a->watchlist.push_back(body_of(req));
        // Keeps both lists aligned by index. If a test put two bodies in `watchlist` without ids,
        // a post makes it three long: the ids are filled with empty text up to two and the new id
        // lands at index 2, next to its body.
        a->watchlist_ids.resize(a->watchlist.size() - 1);
        a->watchlist_ids.push_back(id);
        answer(res, 200, envelope(true, json{{"status", true}, {"id", id}}));
    });
    // The entry of the title asked for by "tmdb" and "type": {"status": false} when there is none.
    on("GET", "/api/v2/sync/watchlist", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        const std::string tmdb = req.get_param_value("tmdb");
        const std::string type = req.get_param_value("type");
        for (size_t i = 0; i < a->watchlist.size() && i < a->watchlist_ids.size(); ++i) {
            const json& b = a->watchlist[i];
            if (watchlist_tmdb(b) == tmdb && b.is_object() && b.value("type", "") == type)
                return answer(res, 200, envelope(true, json{{"status", true}, {"id", a->watchlist_ids[i]}}));
        }
        answer(res, 200, envelope(true, json{{"status", false}}));
    });
    // Every entry on the first page (newest first), none after it.
    on("GET", "/api/v2/sync/watchlists", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        json items = json::array();
        if (req.get_param_value("page") == "1" || !req.has_param("page"))
            for (size_t i = std::min(a->watchlist.size(), a->watchlist_ids.size()); i-- > 0;) {
                const json& b = a->watchlist[i];
                if (!b.is_object()) continue;
                json entry{{"id", a->watchlist_ids[i]}, {"type", b.value("type", "")}, {"ids", b.value("ids", json::object())}};
                auto meta = title_meta_.find(b.value("type", "") + ":" + watchlist_tmdb(b));
                if (meta != title_meta_.end()) {
                    // The stored metadata becomes `item`, with its ids replaced by the posted
                    // ones. A title without metadata has no `item` at all.
                    entry["item"] = meta->second;
                    entry["item"]["ids"] = entry["ids"];
                }
                items.push_back(std::move(entry));
            }
        answer(res, 200, envelope(true, json{{"items", items}, {"total_pages", 1}}));
    });
    on("DELETE", R"(/api/v2/sync/watchlist/(.+))", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        const std::string id = req.matches[1];
        for (size_t i = 0; i < a->watchlist.size() && i < a->watchlist_ids.size(); ++i)
            if (a->watchlist_ids[i] == id) {
                // Both erases belong together; dropping one would pair the later bodies with the
                // wrong ids. Returning at once keeps the loop from going on with shifted indexes.
                a->watchlist.erase(a->watchlist.begin() + static_cast<std::ptrdiff_t>(i));
                a->watchlist_ids.erase(a->watchlist_ids.begin() + static_cast<std::ptrdiff_t>(i));
                return answer(res, 200, envelope(true));
            }
        answer(res, 404, envelope(false, nullptr, "Watchlist entry not found"));
    });
    // The account has no playback history here.
    on("GET", "/api/v2/account/playback/histories", [=, this](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        answer(res, 200, envelope(true, json::array()));
    });
    // The service adds nothing to a title's detail here.
    on("GET", R"(/api/v1/detail/(movie|tv))", [=, this](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        answer(res, 200, envelope(true, json::object()));
    });
    on("POST", "/api/v1/meta/watched", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        a->watched.push_back(body_of(req));
        answer(res, 200, envelope(true));
    });
    on("GET", "/api/v1/meta/watched", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        answer(res, 200, envelope(true, json(a->watched)));
    });
    on("POST", R"(/api/account/devices/(.+))", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        const std::string id = req.matches[1];
        json b = body_of(req);
        bool known = std::any_of(a->devices.begin(), a->devices.end(), [&](const json& d) { return d.value("device_id", "") == id; });
        // With a limit of 2 and two devices, a third id gets 403 but either known id gets 201.
        if (!known && device_limit_ > 0 && a->devices.size() >= device_limit_)
            return answer(res, 403, envelope(false, nullptr, "Device limit reached"));
        // A known device is not updated: its name and last login stay as stored. With
        // `registration_adds_device_` off, a new one is answered with 201 too but does not appear
        // in the list.
        if (!known && registration_adds_device_)
            a->devices.push_back({{"device_id", id},
                                  {"deviceInformation", {{"deviceName", b.value("deviceName", "")}, {"deviceOs", b.value("deviceOs", "")}}},
                                  {"last_login", "2026-01-01T00:00:00Z"},
                                  {"ip", "127.0.0.1"}});
        answer(res, 201, envelope(true));
    });
    on("GET", "/api/v2/sync/thirdparties", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        answer(res, 200, envelope(true, json(a->sync_thirdparties)));
    });
    // The account keeps no add-on rows here: the list is empty.
    on("GET", "/api/account/thirdparties", [=, this](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        answer(res, 200, envelope(true, json::array()));
    });
    on("GET", "/api/account/resolvers", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        answer(res, 200, envelope(true, json(a->resolvers)));
    });
    on("POST", "/api/v2/account/playback/insert", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        a->playback.push_back(body_of(req));
        answer(res, 200, envelope(true));
    });
    // The account's IPTV playlist rows (none unless a test gave some).
    on("GET", "/api/account/playlists", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        answer(res, 200, envelope(true, json(a->playlists)));
    });
    // A creation is stored under the next free id, a deletion drops the row, and a role change
    // updates the row's flags.
    on("POST", "/api/account/playlists", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        json b = body_of(req);
        if (!b.is_object()) return answer(res, 400, envelope(false, nullptr, "Bad body"));
        int64_t id = 100;
        // The id is one above the highest stored one and at least 100: no rows give 100, rows 100
        // and 104 give 105. An id sent by the client is overwritten, while `emplace` keeps an
        // `is_active` it sent.
        for (const json& row : a->playlists) id = std::max(id, row.value("xcapi_id", int64_t{0}) + 1);
        b["xcapi_id"] = id;
        b.emplace("is_active", true);
        a->playlists.push_back(b);
        answer(res, 200, envelope(true, json{{"xcapi_id", id}}));
    });
    on("DELETE", R"(/api/account/playlists/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        int64_t id = std::stoll(req.matches[1]);
        // An id that matches no row still gets a success, unlike a device deletion, which answers
        // 404.
        std::erase_if(a->playlists, [&](const json& row) { return row.value("xcapi_id", int64_t{0}) == id; });
        answer(res, 200, envelope(true));
    });
    on("PUT", R"(/api/account/playlists/(\d+)/media)", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        int64_t id = std::stoll(req.matches[1]);
        json b = body_of(req);
        if (!b.is_object()) return answer(res, 400, envelope(false, nullptr, "Bad body"));
        // `update` overwrites the keys present in the body and leaves the row's other fields. An
        // unknown id changes nothing and is answered with success too.
        for (json& row : a->playlists)
            if (row.value("xcapi_id", int64_t{0}) == id) row.update(b);
        answer(res, 200, envelope(true));
    });
    on("GET", "/api/account/playlists/sync", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        answer(res, 200, envelope(true, json(a->playlist_sync)));
    });
    // A write stores the body as the entry of its playlist URL and the token's profile.
    on("POST", "/api/account/playlists/sync", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        json b = body_of(req);
        if (!b.is_object()) return answer(res, 400, envelope(false, nullptr, "Bad body"));
        // `authorised` has already checked the Bearer prefix, so cutting its seven characters
        // stays within the text. A token with no profile stores its entry under an empty profile
        // id.
        auto profile = token_profiles_.find(req.get_header_value("Authorization").substr(std::string("Bearer ").size()));
        b["profileId"] = profile == token_profiles_.end() ? "" : profile->second;
        // A repeated write for the same pair replaces the entry, which moves to the end, so the
        // list does not grow; `playlist_sync_posts` still counts it.
        std::erase_if(a->playlist_sync, [&](const json& e) {
            return e.value("playlistUrl", "") == b.value("playlistUrl", "") && e.value("profileId", "") == b["profileId"];
        });
        a->playlist_sync.push_back(std::move(b));
        ++a->playlist_sync_posts;
        answer(res, 200, envelope(true));
    });
    on("GET", "/api/account/devices", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        answer(res, 200, envelope(true, json(a->devices)));
    });
    on("DELETE", R"(/api/account/devices/(.+))", [=, this](const httplib::Request& req, httplib::Response& res) {
        FakeAccount* a = authorised(req, res);
        if (!a) return;
        const std::string id = req.matches[1];
        // The size before the erase tells whether anything was removed; an unchanged size means
        // the device was unknown.
        auto before = a->devices.size();
        std::erase_if(a->devices, [&](const json& d) { return d.value("device_id", "") == id; });
        if (before == a->devices.size()) return answer(res, 404, envelope(false, nullptr, "Device not found"));
        answer(res, 200, envelope(true));
    });
}

}  // namespace brivanta::testing
