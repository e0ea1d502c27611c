// A fake TMDB on loopback: the API base and the alternate API base (two servers answering
// under "/3/"), and an image host. Replies are set per path (without "/3/" and the query);
// every request is recorded with its raw target so a test can assert the exact query.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/loopback_server.h"

namespace brivanta::testing {

class FakeTmdb {
public:
    enum class Base { Api, Alt };

    struct Request {
        Base base;
        std::string path;    // after "/3/", without the query
        std::string target;  // after "/3/", with the raw query
        httplib::Params params;
    };
    struct Reply {
        int status = 200;
        std::string body;
    };
    using Handler = std::function<Reply(const Request&)>;

    FakeTmdb();
    ~FakeTmdb();

    std::string api_base() const;  // "http://127.0.0.1:{port}/3"
    std::string alt_base() const;
    std::string image_base() const;  // "http://127.0.0.1:{port}"

    // What `path` answers on both bases (or only on `only`).
    void reply(const std::string& path, const json& body, int status = 200, std::optional<Base> only = {});
    void reply_raw(const std::string& path, std::string body, int status = 200, std::optional<Base> only = {});
    void reply_with(const std::string& path, Handler handler, std::optional<Base> only = {});
    // Every request to `base` answers `status` with `body` (0 restores normal answers).
    void fail_base(Base base, int status, std::string body = "{\"status_message\":\"down\"}");
    // Each answer of `path` (or of every path, for "") waits this long first.
    void delay(const std::string& path, std::chrono::milliseconds wait);

    std::vector<Request> requests() const;
    std::vector<Request> requests_for(const std::string& path) const;
    void clear_requests();

private:
    void handle(Base base, const httplib::Request& req, httplib::Response& res);

    mutable std::mutex mutex_;
    std::map<std::string, Handler> both_;
    std::map<std::pair<int, std::string>, Handler> only_;
    std::map<int, Reply> failing_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::vector<Request> requests_;
    std::unique_ptr<LoopbackServer> api_, alt_, images_;
};

// An origin on which nothing listens (connections are refused).
std::string closed_origin();

}  // namespace brivanta::testing
