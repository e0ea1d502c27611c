// A loopback HTTP peer for the IPTV tests (M3U hosts, Xtream panels, XMLTV hosts): a
// cpp-httplib server on 127.0.0.1 and an ephemeral port, serving from its own thread, that
// records every request it got.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brivanta::testing {

class FakeIptvServer {
public:
    struct Seen {
        std::string method;
        std::string path;    // without the query
        std::string target;  // with the query, as sent
        httplib::Headers headers;
    };

    FakeIptvServer();
    ~FakeIptvServer();
    FakeIptvServer(const FakeIptvServer&) = delete;
    FakeIptvServer& operator=(const FakeIptvServer&) = delete;

    // Register handlers here before the first request.
    httplib::Server& server() { return server_; }
    // "http://127.0.0.1:{port}" followed by `path`.
    std::string url(std::string_view path = "") const;
    int port() const { return port_; }
    std::vector<Seen> requests() const;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Answers a body that arrives one `byte` every 100 ms for a minute, longer than any request
// limit the tests use: only a client that stops reading ends it early.
void answer_trickling(httplib::Response& res, char byte = ' ');

}  // namespace brivanta::testing
