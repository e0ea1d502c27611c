/*
 * Serves canned replies over loopback HTTP or TLS and lets a test control when they are sent. The
 * setters store replies by raw request target, and one catch-all GET route passes every match to
 * the handler, which records the target, looks up its reply, waits if the target is held, then
 * applies the delay. Server threads and the test thread share this state under one mutex, with one
 * condition variable to let held requests go and another to report that they have arrived.
 */
#include "fakes/fake_addons.h"

#include <algorithm>
#include <thread>

namespace brivanta::testing {

FakeAddonServer::FakeAddonServer(Tls tls) {
    auto route = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); };
    if (tls == Tls::On) {
        tls_server_ = std::make_unique<TlsLoopbackServer>();
        tls_server_->server.Get(R"(/(.*))", route);
        tls_server_->start();
    } else {
        server_ = std::make_unique<LoopbackServer>();
        server_->server.Get(R"(/(.*))", route);
    }
}

FakeAddonServer::~FakeAddonServer() {
    // Handlers blocked on a hold must wake first, or stopping the server could wait on them
    // forever.
    release();
    server_.reset();
}

std::string FakeAddonServer::origin() const { return tls_server_ ? tls_server_->origin() : server_->origin(); }
std::string FakeAddonServer::manifest_url() const { return origin() + "/manifest.json"; }
std::string FakeAddonServer::package_url() const { return origin() + "/%type/%query.json"; }

void FakeAddonServer::set_manifest(const json& manifest) { set("/manifest.json", manifest); }

void FakeAddonServer::set(const std::string& target, const json& body, int status) {
    set_raw(target, body.dump(), status);
}

void FakeAddonServer::set_raw(const std::string& target, std::string body, int status, std::string content_type) {
    std::lock_guard<std::mutex> g(mutex_);
    // The key must equal the target as sent, query string included; setting it again replaces the
    // earlier reply.
    replies_[target] = {status, std::move(body), std::move(content_type)};
}

void FakeAddonServer::set_delay(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> g(mutex_);
    delay_ = wait;
}

void FakeAddonServer::hold(const std::string& target) {
    std::lock_guard<std::mutex> g(mutex_);
    held_.insert(target);
    // This re-arms every target held before, since release leaves the held set intact.
    released_ = false;
}

void FakeAddonServer::release() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        released_ = true;
    }
    cv_.notify_all();
}

size_t FakeAddonServer::held_count() const {
    std::lock_guard<std::mutex> g(mutex_);
    return waiting_;
}

bool FakeAddonServer::wait_until_held(size_t n, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> g(mutex_);
    // Counts waiting requests across all held targets, and gives false if fewer than n are waiting
    // when the bound runs out.
    return held_cv_.wait_for(g, bound, [&] { return waiting_ >= n; });
}

json FakeAddonServer::streams(size_t n, const std::string& name, const std::string& base) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i)
        list.push_back({{"name", name}, {"title", name + " " + std::to_string(i)},
                        {"url", base + "/" + name + "-" + std::to_string(i) + ".mkv"}});
    return {{"streams", list}};
}

std::vector<std::string> FakeAddonServer::targets() const {
    std::lock_guard<std::mutex> g(mutex_);
    return targets_;
}

size_t FakeAddonServer::count(const std::string& target) const {
    auto all = targets();
    return static_cast<size_t>(std::count(all.begin(), all.end(), target));
}

json FakeAddonServer::metas(size_t n, int64_t first_id, const std::string& name) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i) {
        // With n = 2 and first_id = 10 the ids are tmdb:10 and tmdb:11.
        int64_t id = first_id + static_cast<int64_t>(i);
        list.push_back({{"id", "tmdb:" + std::to_string(id)},
                        {"name", name + " " + std::to_string(id)},
                        {"poster", "https://img.example/p" + std::to_string(id) + ".jpg"}});
    }
    return {{"metas", list}};
}

void FakeAddonServer::handle(const httplib::Request& req, httplib::Response& res) {
    Reply reply{404, "{\"err\":\"not found\"}", "application/json"};
    std::chrono::milliseconds wait{0};
    {
        std::lock_guard<std::mutex> g(mutex_);
        targets_.push_back(req.target);
        // The reply is copied before any hold, so changing it while a request waits affects later
        // requests only.
        if (auto it = replies_.find(req.target); it != replies_.end()) reply = it->second;
        wait = delay_;
    }
    {
        std::unique_lock<std::mutex> g(mutex_);
        if (held_.count(req.target) && !released_) {
            ++waiting_;
            held_cv_.notify_all();
            // The wait gives up the mutex, so setters and other requests still proceed.
            cv_.wait(g, [this] { return released_; });
            --waiting_;
        }
    }
    // Sleeps without the lock, so delayed requests can overlap.
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    res.status = reply.status;
    res.set_content(reply.body, reply.type.c_str());
}

}  // namespace brivanta::testing
