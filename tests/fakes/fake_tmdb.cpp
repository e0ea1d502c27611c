/*
 * Serves two API bases and an image host from three loopback servers, with both API bases going
 * through `handle`. The setters fill maps that `handle` consults for each request, and one mutex
 * guards these maps and the request log. Image requests skip `handle`, so they are neither logged
 * nor delayed.
 */
#include "fakes/fake_tmdb.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <thread>

namespace brivanta::testing {

FakeTmdb::FakeTmdb()
    : api_(std::make_unique<LoopbackServer>()),
      alt_(std::make_unique<LoopbackServer>()),
      images_(std::make_unique<LoopbackServer>()) {
    api_->server.Get(R"(/3/(.*))", [this](const httplib::Request& q, httplib::Response& r) { handle(Base::Api, q, r); });
    alt_->server.Get(R"(/3/(.*))", [this](const httplib::Request& q, httplib::Response& r) { handle(Base::Alt, q, r); });
    images_->server.Get(R"(/t/p/(.*))", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
}

FakeTmdb::~FakeTmdb() = default;

std::string FakeTmdb::api_base() const { return api_->origin() + "/3"; }
std::string FakeTmdb::alt_base() const { return alt_->origin() + "/3"; }
std::string FakeTmdb::image_base() const { return images_->origin(); }

void FakeTmdb::reply(const std::string& path, const json& body, int status, std::optional<Base> only) {
    reply_raw(path, body.dump(), status, only);
}

// A fixed answer is stored as a handler that returns a copy of it, so fixed and computed replies
// share the same maps and the latest one set for a path replaces the earlier.
void FakeTmdb::reply_raw(const std::string& path, std::string body, int status, std::optional<Base> only) {
    Reply fixed{status, std::move(body)};
    reply_with(path, [fixed](const Request&) { return fixed; }, only);
}

void FakeTmdb::reply_with(const std::string& path, Handler handler, std::optional<Base> only) {
    std::lock_guard<std::mutex> g(mutex_);
    // A reply for one base has its own map keyed by base and path, so it neither overwrites nor is
    // overwritten by the reply for both.
    if (only) only_[{static_cast<int>(*only), path}] = std::move(handler);
    else both_[path] = std::move(handler);
}

void FakeTmdb::fail_base(Base base, int status, std::string body) {
    std::lock_guard<std::mutex> g(mutex_);
    // Status 0 only lifts the failure; replies set per path were never touched and apply again.
    if (status == 0) failing_.erase(static_cast<int>(base));
    else failing_[static_cast<int>(base)] = {status, std::move(body)};
}

void FakeTmdb::delay(const std::string& path, std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> g(mutex_);
    delays_[path] = wait;
}

std::vector<FakeTmdb::Request> FakeTmdb::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
}

std::vector<FakeTmdb::Request> FakeTmdb::requests_for(const std::string& path) const {
    std::vector<Request> out;
    // `requests()` takes the lock itself and the mutex is not recursive, so this method must not
    // hold it.
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void FakeTmdb::clear_requests() {
    std::lock_guard<std::mutex> g(mutex_);
    requests_.clear();
}

void FakeTmdb::handle(Base base, const httplib::Request& req, httplib::Response& res) {
    // Dropping three characters removes "/3/", which the route guarantees:
    // "/3/movie/550?language=en" gives path "movie/550" and target "movie/550?language=en".
    Request r{base, req.path.substr(3), req.target.substr(3), req.params};
    Handler handler;
    std::optional<Reply> failing;
    std::chrono::milliseconds wait{0};
    {
        // The lock covers only logging and lookup. The wait and the handler run after it is
        // released, so a slow path does not hold up others and a handler may call back into this
        // object without deadlock.
        std::lock_guard<std::mutex> g(mutex_);
        requests_.push_back(r);
        if (auto f = failing_.find(static_cast<int>(base)); f != failing_.end()) failing = f->second;
        // A reply for this base wins over one for both bases, whichever was set first.
        if (auto o = only_.find({static_cast<int>(base), r.path}); o != only_.end()) handler = o->second;
        else if (auto b = both_.find(r.path); b != both_.end()) handler = b->second;
        // A delay set for the path replaces the general one under ""; the two are not added.
        if (auto d = delays_.find(r.path); d != delays_.end()) wait = d->second;
        else if (auto all = delays_.find(""); all != delays_.end()) wait = all->second;
    }
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    // A failing base wins over the path's handler, which then does not run, though the request has
    // been logged and any delay has passed.
    Reply reply = failing ? *failing
                  : handler ? handler(r)
                            : Reply{404, "{\"status_message\":\"The resource you requested could not be found.\"}"};
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
}

std::string closed_origin() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which `getsockname` then reads back. The socket is
    // bound but never put into listening.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);  // nothing listens there now
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace brivanta::testing
