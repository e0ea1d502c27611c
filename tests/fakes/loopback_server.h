// A cpp-httplib server on 127.0.0.1 (or another loopback address) and an ephemeral port,
// running on its own thread for the life of the object. Tests add their routes to `server`
// (or in `setup`, which runs before the server starts listening) and build URLs with `url`.
// Every fake that starts a cpp-httplib server calls `prime_server_library` before its server
// thread starts.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace brivanta::testing {

// cpp-httplib keeps function-local statics that its workers build on first use (the set of
// request methods every request line is checked against). The library is built without the
// thread checker, which cannot see the guard such a static is read through, so two workers
// meeting the first requests of a process at once show as a race inside the library. Under
// the thread checker this answers one request on a throwaway server, once per process, so
// those statics are built before any fake's server thread starts; elsewhere it does nothing.
void prime_server_library();

class LoopbackServer {
public:
    explicit LoopbackServer(std::string host = "127.0.0.1",
                            const std::function<void(httplib::Server&)>& setup = {})
        : host_(std::move(host)) {
        prime_server_library();
        if (setup) setup(server);
        port_ = server.bind_to_any_port(host_);
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LoopbackServer() {
        server.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://" + host_ + ":" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }

    httplib::Server server;

private:
    std::string host_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace brivanta::testing
