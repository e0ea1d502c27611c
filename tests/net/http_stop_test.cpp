// Stopping transfers: the request's own stop token, or else the stop token of the work that
// runs on the calling thread, ends a transfer that is still receiving, in `send` and in
// `send_each`, with the cancelled kind; a token that is never stopped changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/stop_scope.h"
#include "fakes/iptv_server.h"
#include "net/http_client.h"

namespace brivanta::net {
namespace {

using testing::FakeIptvServer;
using namespace std::chrono_literals;

// A peer whose "/trickle" body lasts longer than the client's 30 s limit: only a stop ends it
// early.
class TricklingPeer {
public:
    TricklingPeer() {
        peer_.server().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            testing::answer_trickling(res);
        });
        peer_.server().Get("/short", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("whole", "text/plain");
        });
    }
    std::string url(std::string_view path) const { return peer_.url(path); }

private:
    FakeIptvServer peer_;
};

HttpClient client() { return HttpClient({"Brivanta-test", 30000ms}); }

enum class Via { request_field, current_work };
enum class Form { send, send_each };

Result<HttpResponse> fetch(const HttpRequest& request, Form form) {
    if (form == Form::send) return client().send(request);
    std::optional<Result<HttpResponse>> answer;
    client().send_each({request}, [&](size_t, Result<HttpResponse> r) { answer = std::move(r); }, [] { return true; });
    if (!answer) return fail("no answer");
    return std::move(*answer);
}

TEST(HttpStop, AStopEndsATransferThatIsStillReceiving) {
    TricklingPeer peer;
    for (Via via : {Via::request_field, Via::current_work}) {
        for (Form form : {Form::send, Form::send_each}) {
            SCOPED_TRACE(::testing::Message() << "via " << int(via) << " form " << int(form));
            std::stop_source stop;
            HttpRequest request;
            request.url = peer.url("/trickle");
            if (via == Via::request_field) request.stop = stop.get_token();
            std::optional<StopScope> scope;
            if (via == Via::current_work) scope.emplace(stop.get_token());
            std::jthread stopper([&] {
                std::this_thread::sleep_for(300ms);
                stop.request_stop();
            });
            auto r = fetch(request, form);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error_kind(), ErrorKind::Cancelled) << r.error();
            EXPECT_EQ(r.error(), kStoppedText);
        }
    }
}

TEST(HttpStop, AStoppedTokenFailsAtOnceAndAnUnstoppedOneChangesNothing) {
    TricklingPeer peer;
    for (Form form : {Form::send, Form::send_each}) {
        std::stop_source stopped;
        stopped.request_stop();
        HttpRequest request;
        request.url = peer.url("/short");
        request.stop = stopped.get_token();
        auto refused = fetch(request, form);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error_kind(), ErrorKind::Cancelled);

        std::stop_source idle;
        request.stop = idle.get_token();
        auto whole = fetch(request, form);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(whole->body, "whole");
    }
}

}  // namespace
}  // namespace brivanta::net
