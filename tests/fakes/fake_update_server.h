// A fake update server on loopback: answers set per path (the manifest, installers), each
// an HTTP status and body, or an answer that stalls before its head or in the middle of its
// body until the server goes away. Every request is recorded with its headers.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/loopback_server.h"

namespace brivanta::testing {

class FakeUpdateServer {
public:
    enum class Stall { None, BeforeHead, InBody };
    struct Reply {
        int status = 200;
        std::string body;
        Stall stall = Stall::None;
    };
    struct Request {
        std::string path;
        httplib::Headers headers;
    };

    FakeUpdateServer();
    ~FakeUpdateServer();

    std::string origin() const { return server_->origin(); }
    std::string url(const std::string& path) const { return server_->url(path); }

    void reply(const std::string& path, Reply reply);
    std::vector<Request> requests() const;

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    // Waits until the server is going away (bounded, so a stuck test still ends).
    void wait_for_release() const;

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
    std::atomic<bool> released_{false};
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace brivanta::testing
