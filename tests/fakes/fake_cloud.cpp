#include "fakes/fake_cloud.h"

#include <atomic>

#include <fstream>
#include <thread>

#include "core/text.h"
#include "store/vault.h"

namespace brivanta::testing {

namespace {

// The number in the next issued token. One count for every fake of the process, so that no two
// fakes hand out the same token, as no two sessions of the real service share one.
int next_token_number() {
    static std::atomic<int> next{1};
    return next++;
}

json envelope_ok(json data) { return json{{"success", true}, {"data", std::move(data)}}; }

std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> split_path(std::string_view path, bool decode) {
    std::vector<std::string> out;
    size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        out.push_back(decode ? percent_decode(part) : std::string(part));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& segments) {
    if (pattern.size() != segments.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != "{}" && pattern[i] != segments[i]) return false;
    return true;
}

bool same_route(const std::string& method, const std::vector<std::string>& pattern, const CloudRequest& r) {
    return method == r.method && matches(pattern, r.segments);
}

FakeReply unauthorised() { return FakeReply::refused(401, "Invalid access token"); }

// The profile row with this id, or nullptr.
json* find_profile(CloudAccount& account, const std::string& id) {
    for (auto& p : account.profiles)
        if (p.value("profileId", "") == id) return &p;
    return nullptr;
}

}  // namespace

// ---- CloudRequest ---------------------------------------------------------------------------

std::string CloudRequest::header(const std::string& name) const {
    auto it = headers.find(ascii_lower(name));
    return it == headers.end() ? "" : it->second;
}

bool CloudRequest::has_header(const std::string& name) const { return headers.count(ascii_lower(name)) > 0; }

json CloudRequest::json_body() const {
    json value = json::parse(body, nullptr, false);
    return value.is_discarded() ? json() : value;
}

// ---- FakeReply ---------------------------------------------------------------------------------

FakeReply FakeReply::ok(json data) { return raw(200, envelope_ok(std::move(data)).dump()); }

FakeReply FakeReply::ok_without_data() { return raw(200, R"({"success":true})"); }

FakeReply FakeReply::refused(int status, std::string message) {
    return raw(status, json{{"success", false}, {"message", std::move(message)}}.dump());
}

FakeReply FakeReply::raw(int status, std::string body, std::string content_type) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

CloudAccount* FakeCloudState::account(const std::string& email) {
    for (auto& a : accounts)
        if (a.email == email) return &a;
    return nullptr;
}

// ---- FakeCloud ---------------------------------------------------------------------------------

FakeCloud::FakeCloud(bool use_as_endpoints)
    : owns_endpoints_(use_as_endpoints), server_("127.0.0.1", [this](httplib::Server& s) {
          auto serve = [this](const httplib::Request& req, httplib::Response& res) { this->serve(req, res); };
          s.Get(".*", serve);
          s.Post(".*", serve);
          s.Put(".*", serve);
          s.Patch(".*", serve);
          s.Delete(".*", serve);
      }) {
    if (owns_endpoints_) previous_endpoints_ = cloud::set_endpoints_override(endpoints());
}

void FakeCloud::serve(const httplib::Request& req, httplib::Response& res) {
    CloudRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.target.substr(0, req.target.find('?'));
    r.segments = split_path(r.path, true);
    for (const auto& [k, v] : req.params) r.query[k] = v;
    for (const auto& [k, v] : req.headers) r.headers.emplace(ascii_lower(k), v);
    r.body = req.body;
    for (const auto& [name, part] : req.files) r.form_parts[name] = part.content;
    FakeReply reply = dispatch(r);
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.cut_after) {
        auto body = std::make_shared<std::string>(std::move(reply.body));
        size_t cut = std::min(*reply.cut_after, body->size());
        res.set_content_provider(body->size(), reply.content_type,
                                 [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= cut) return false;  // drops the connection
                                     sink.write(body->data() + offset, std::min(length, cut - offset));
                                     return true;
                                 });
    } else {
        res.set_content(reply.body, reply.content_type);
    }
}

FakeCloud::~FakeCloud() {
    if (owns_endpoints_) cloud::set_endpoints_override(previous_endpoints_);
}

cloud::Endpoints FakeCloud::endpoints() const {
    auto e = cloud::apply_endpoint_overrides(cloud::default_endpoints(), cloud::endpoints_pointing_at(origin()).dump());
    return *e;
}

std::filesystem::path FakeCloud::write_endpoints_file(const std::filesystem::path& folder) const {
    auto path = folder / "endpoints.json";
    std::ofstream(path) << cloud::endpoints_pointing_at(origin()).dump();
    return path;
}

void FakeCloud::script(const std::string& method, const std::string& pattern, FakeReply reply, int times) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    scripted_.push_back({method, split_path(pattern, false), std::move(reply), times});
}

void FakeCloud::on(const std::string& method, const std::string& pattern, FakeHandler handler) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    routes_.push_back({method, split_path(pattern, false), std::move(handler)});
}

FakeTokens FakeCloud::issue_locked(const std::string& email, const std::string& profile_id) {
    int n = next_token_number();
    FakeTokens t{"at-" + std::to_string(n), "rt-" + std::to_string(n)};
    state_.access[t.access_token] = {email, profile_id};
    state_.refresh[t.refresh_token] = email;
    return t;
}

FakeTokens FakeCloud::add_account(const std::string& email, const std::string& password,
                                  const std::string& display_name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CloudAccount a;
    a.id = static_cast<int64_t>(state_.accounts.size()) + 1;
    a.email = email;
    a.password = password;
    a.display_name = display_name;
    a.profiles.push_back({{"profileId", "p-main"},
                          {"profileName", display_name},
                          {"isKidProfile", false},
                          {"isDefault", true},
                          {"pinEnabled", false},
                          {"language", "en"},
                          {"avatarId", nullptr}});
    state_.accounts.push_back(std::move(a));
    return issue_locked(email, "");
}

FakeTokens FakeCloud::issue_tokens(const std::string& email, const std::string& profile_id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return issue_locked(email, profile_id);
}

void FakeCloud::revoke_access(const std::string& access_token) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    state_.access.erase(access_token);
}

bool FakeCloud::is_valid_access(const std::string& access_token) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_.access.count(access_token) > 0;
}

std::vector<CloudRequest> FakeCloud::requests() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return log_;
}

std::vector<CloudRequest> FakeCloud::requests(const std::string& method, const std::string& pattern) const {
    auto parts = split_path(pattern, false);
    std::vector<CloudRequest> out;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& r : log_)
        if (same_route(method, parts, r)) out.push_back(r);
    return out;
}

size_t FakeCloud::count(const std::string& method, const std::string& pattern) const {
    return requests(method, pattern).size();
}

void FakeCloud::clear_requests() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.clear();
}

CloudAccount* FakeCloud::authorised(const CloudRequest& request) {
    std::string auth = request.header("Authorization");
    if (auth.rfind("Bearer ", 0) != 0) return nullptr;
    auto it = state_.access.find(auth.substr(7));
    if (it == state_.access.end()) return nullptr;
    return state_.account(it->second.first);
}

FakeReply FakeCloud::dispatch(const CloudRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.push_back(request);
    for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
        if (!same_route(it->method, it->pattern, request)) continue;
        FakeReply reply = it->reply;
        if (--it->times <= 0) scripted_.erase(it);
        return reply;
    }
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if (same_route(it->method, it->pattern, request)) return it->handler(request);
    if (auto reply = builtin(request)) return *reply;
    return FakeReply::refused(404, "Not found");
}

std::optional<FakeReply> FakeCloud::builtin(const CloudRequest& r) {
    auto is = [&](const char* method, const char* pattern) { return same_route(method, split_path(pattern, false), r); };
    json body = r.json_body();
    auto token_reply = [&](const FakeTokens& t, const std::string& profile_id) {
        json data = {{"access_token", t.access_token},
                     {"refresh_token", t.refresh_token},
                     {"expires_in", state_.expires_in},
                     {"token_type", "Bearer"}};
        if (!profile_id.empty()) data["profile_id"] = profile_id;
        return FakeReply::ok(data);
    };

    // ---- without a session ----
    if (is("POST", "/api/v2/login")) {
        CloudAccount* a = state_.account(body.value("email", ""));
        if (!a || a->password != body.value("password", "")) return FakeReply::refused(401, "Invalid email or password");
        return token_reply(issue_locked(a->email, ""), "");
    }
    if (is("POST", "/api/v2/register")) {
        std::string email = body.value("email", "");
        if (email.empty() || state_.account(email)) return FakeReply::refused(409, "Account already exists");
        CloudAccount a;
        a.id = static_cast<int64_t>(state_.accounts.size()) + 1;
        a.email = email;
        a.password = body.value("password", "");
        a.display_name = body.value("display_name", email);
        state_.accounts.push_back(std::move(a));
        return token_reply(issue_locked(email, ""), "");
    }
    if (is("POST", "/api/v2/refresh")) {
        std::string presented = body.value("refresh_token", "");
        auto it = state_.refresh.find(presented);
        if (it == state_.refresh.end()) return FakeReply::refused(401, "Invalid refresh token");
        std::string email = it->second;
        int n = next_token_number();
        FakeTokens t{"at-" + std::to_string(n), presented};
        if (state_.rotate_refresh_tokens) {
            state_.refresh.erase(presented);
            t.refresh_token = "rt-" + std::to_string(n);
            state_.refresh[t.refresh_token] = email;
        }
        state_.access[t.access_token] = {email, ""};
        return token_reply(t, "");
    }

    // ---- with a session ----
    bool known = is("GET", "/api/v2/account/information") || is("POST", "/api/v2/account/logout") ||
                 is("GET", "/api/v2/account/profiles") || is("POST", "/api/v2/account/profile/{}/verify-pin") ||
                 is("POST", "/api/v2/account/profile/{}/select") || is("GET", "/api/v1/meta/watched") ||
                 is("POST", "/api/v1/meta/watched") || is("POST", "/api/v1/meta/watched/remove") ||
                 is("GET", "/api/v2/account/playback/histories") || is("POST", "/api/v2/account/playback/insert") ||
                 is("GET", "/api/account/devices") || is("POST", "/api/account/devices/{}") ||
                 is("DELETE", "/api/account/devices/{}") || is("GET", "/api/account/thirdparties") ||
                 is("GET", "/api/v2/sync/thirdparties") || is("GET", "/api/account/playlists");
    if (!known) return std::nullopt;
    CloudAccount* a = authorised(r);
    if (!a) return unauthorised();

    if (is("GET", "/api/v2/account/information"))
        return FakeReply::ok({{"id", a->id}, {"email", a->email}, {"display_name", a->display_name}});
    if (is("POST", "/api/v2/account/logout")) {
        state_.access.erase(r.header("Authorization").substr(7));
        return FakeReply::ok_without_data();
    }
    if (is("GET", "/api/v2/account/profiles")) return FakeReply::ok(a->profiles);
    if (is("POST", "/api/v2/account/profile/{}/verify-pin")) {
        const std::string& id = r.segments[4];
        auto pin = a->pins.find(id);
        if (!find_profile(*a, id)) return FakeReply::refused(404, "Profile not found");
        if (pin == a->pins.end() || pin->second != body.value("pin", ""))
            return FakeReply::ok({{"verified", false}, {"message", "Wrong PIN"}});
        return FakeReply::ok({{"verified", true}, {"token", "pin-" + id}});
    }
    if (is("POST", "/api/v2/account/profile/{}/select")) {
        const std::string& id = r.segments[4];
        if (!find_profile(*a, id)) return FakeReply::refused(404, "Profile not found");
        return token_reply(issue_locked(a->email, id), id);
    }
    if (is("GET", "/api/v1/meta/watched")) return FakeReply::ok(a->watched);
    if (is("POST", "/api/v1/meta/watched")) {
        a->watched.push_back(body);
        return FakeReply::ok_without_data();
    }
    if (is("POST", "/api/v1/meta/watched/remove")) {
        json kept = json::array();
        for (auto& w : a->watched)
            if (!(w.value("ids", json()) == body.value("ids", json()) && w.value("season", json()) == body.value("season", json()) &&
                  w.value("episode", json()) == body.value("episode", json())))
                kept.push_back(w);
        a->watched = kept;
        return FakeReply::ok_without_data();
    }
    if (is("GET", "/api/v2/account/playback/histories")) return FakeReply::ok(a->histories);
    if (is("POST", "/api/v2/account/playback/insert")) {
        a->histories.push_back(body);
        return FakeReply::ok_without_data();
    }
    if (is("GET", "/api/account/devices")) return FakeReply::ok(a->devices);
    if (is("POST", "/api/account/devices/{}")) {
        json row = body.is_object() ? body : json::object();
        row["device_id"] = r.segments[3];
        a->devices.push_back(row);
        return FakeReply::ok(row);
    }
    if (is("DELETE", "/api/account/devices/{}")) {
        json kept = json::array();
        for (auto& d : a->devices)
            if (d.value("device_id", "") != r.segments[3]) kept.push_back(d);
        a->devices = kept;
        return FakeReply::ok_without_data();
    }
    if (is("GET", "/api/account/thirdparties")) return FakeReply::ok(a->thirdparties);
    if (is("GET", "/api/v2/sync/thirdparties")) return FakeReply::ok(a->sync_thirdparties);
    if (is("GET", "/api/account/playlists")) return FakeReply::ok(a->playlists);
    return std::nullopt;
}

bool FakeCloud::store_signed_in_session(const std::string& email, const std::string& profile_id) {
    FakeTokens tokens = issue_tokens(email, profile_id);
    store::StoredSession session;
    session.email = email;
    session.access_token = tokens.access_token;
    session.refresh_token = tokens.refresh_token;
    session.profile_id = profile_id;
    return store::save_session(session).ok();
}

}  // namespace brivanta::testing
