// Fake add-on servers on loopback: each serves a manifest at "/manifest.json" and whatever
// catalogue replies a test sets, keyed by the raw request target ("/catalog/movie/top.json",
// "/catalog/movie/top/skip=200.json", "/catalog/movie/top.json?skip=200"). Unknown targets
// answer 404. Every request is recorded; a set delay holds every answer back, and a held
// target waits until `release` (or the server's end) before it answers. Made with `Tls::On`
// it speaks https with the test certificate (see tls_loopback.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/loopback_server.h"
#include "fakes/tls_loopback.h"

namespace brivanta::testing {

class FakeAddonServer {
public:
    enum class Tls { Off, On };
    explicit FakeAddonServer(Tls tls = Tls::Off);
    ~FakeAddonServer();

    std::string origin() const;
    std::string manifest_url() const;  // origin + "/manifest.json"
    // The package address of the synchronised list: origin + "/%type/%query.json".
    std::string package_url() const;

    void set_manifest(const json& manifest);
    void set(const std::string& target, const json& body, int status = 200);
    void set_raw(const std::string& target, std::string body, int status = 200,
                 std::string content_type = "application/json");
    void set_delay(std::chrono::milliseconds wait);
    // Answers to `target` wait until `release` is called.
    void hold(const std::string& target);
    void release();
    // How many requests are waiting on a hold right now.
    size_t held_count() const;
    // Waits until `n` requests wait on a hold, or `bound` has passed (so a test never hangs);
    // answers whether they do.
    bool wait_until_held(size_t n, std::chrono::milliseconds bound);

    std::vector<std::string> targets() const;  // in the order they were asked
    size_t count(const std::string& target) const;

    // A catalogue reply {"metas": [...]} of `n` metas with TMDB ids from `first_id` and posters.
    static json metas(size_t n, int64_t first_id = 1, const std::string& name = "Title");
    // A stream reply {"streams": [...]} of `n` direct streams "{base}/{name}-{i}.mkv".
    static json streams(size_t n, const std::string& name = "s", const std::string& base = "https://cdn.example");

private:
    struct Reply {
        int status;
        std::string body;
        std::string type;
    };
    void handle(const httplib::Request& req, httplib::Response& res);

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> targets_;
    std::chrono::milliseconds delay_{0};
    std::set<std::string> held_;
    bool released_ = false;
    size_t waiting_ = 0;
    std::condition_variable cv_;
    std::condition_variable held_cv_;  // a request began waiting on a hold
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<TlsLoopbackServer> tls_server_;
};

}  // namespace brivanta::testing
