/*
 * Runs a cpp-httplib server on its own thread and logs each request before routing, so requests
 * that match no route are logged too. The log is shared between the server's threads and the test
 * under a mutex, and `requests` returns a copy. The constructor binds before it starts the thread,
 * so the port is known by the time a URL is built.
 */
#include "fakes/iptv_server.h"

#include <chrono>

#include "fakes/loopback_server.h"

namespace brivanta::testing {

FakeIptvServer::FakeIptvServer() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard<std::mutex> g(mutex_);
        seen_.push_back({req.method, req.path, req.target, req.headers});
        // Unhandled lets normal routing go on; Handled would end the request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    prime_server_library();
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that already runs.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeIptvServer::~FakeIptvServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeIptvServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<FakeIptvServer::Seen> FakeIptvServer::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return seen_;
}

void answer_trickling(httplib::Response& res, char byte) {
    res.set_chunked_content_provider("application/octet-stream", [byte](size_t, httplib::DataSink& sink) {
        // The whole body is sent within one provider call: 600 bytes at 100 ms each make 60
        // seconds. A failed write, as when the client has gone, ends it early.
        for (int i = 0; i < 600; ++i) {
            if (!sink.write(&byte, 1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sink.done();
        return true;
    });
}

}  // namespace brivanta::testing
