/*
 * Answers GET requests on a loopback server from a table of replies keyed by path, and logs what
 * was asked. The server's threads and the test share the table and the log under one mutex, while
 * an atomic flag, raised on destruction, frees handlers that are stalling. A path with no reply
 * set gets 404.
 */
#include "fakes/fake_update_server.h"

#include <chrono>
#include <thread>

namespace brivanta::testing {

FakeUpdateServer::FakeUpdateServer() : server_(std::make_unique<LoopbackServer>()) {
    server_->server.Get(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
}

FakeUpdateServer::~FakeUpdateServer() {
    // The flag must go up first: destroying the server joins its thread, which would otherwise
    // wait for a stalled handler to run out its 30 seconds.
    released_ = true;
    server_.reset();
}

void FakeUpdateServer::reply(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> g(mutex_);
    replies_[path] = std::move(reply);
}

std::vector<FakeUpdateServer::Request> FakeUpdateServer::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
}

void FakeUpdateServer::wait_for_release() const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!released_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void FakeUpdateServer::handle(const httplib::Request& req, httplib::Response& res) {
    Reply reply{404, "not found"};
    {
        std::lock_guard<std::mutex> g(mutex_);
        requests_.push_back({req.path, req.headers});
        auto it = replies_.find(req.path);
        if (it != replies_.end()) reply = it->second;
    }
    if (reply.stall == Stall::BeforeHead) {
        wait_for_release();
        return;
    }
    res.status = reply.status;
    if (reply.stall == Stall::InBody) {
        std::string body = reply.body;
        // The announced length is 1000 bytes more than is sent: a 5-byte body promises 1005, so
        // the client keeps waiting for the rest.
        res.set_content_provider(body.size() + 1000, "application/octet-stream",
                                 [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(body.data(), body.size());
                                     else wait_for_release();
                                     return !released_;
                                 });
        return;
    }
    res.set_content(reply.body, "application/octet-stream");
}

}  // namespace brivanta::testing
