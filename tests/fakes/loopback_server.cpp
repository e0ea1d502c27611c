#include "fakes/loopback_server.h"

namespace brivanta::testing {

namespace {

#if defined(__SANITIZE_THREAD__)
// Answers one request on a server of its own and stops it again. The answer reaching this
// thread, and the server's threads being joined, order everything its worker built before
// whatever this thread starts next.
bool answer_one_request() {
    httplib::Server server;
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    std::thread thread([&server] { server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(5));
    bool answered = static_cast<bool>(client.Get("/"));
    server.stop();
    thread.join();
    return answered;
}
#endif

}  // namespace

void prime_server_library() {
#if defined(__SANITIZE_THREAD__)
    static const bool primed = answer_one_request();
    (void)primed;
#endif
}

}  // namespace brivanta::testing
