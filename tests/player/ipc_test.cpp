// mpv_ipc_request against a scripted peer on a Unix socket: event lines before the reply,
// long replies, broken replies, a peer that never answers, and what the request line holds.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

#include "core/uuid.h"
#include "player/mpv/ipc.h"
#include "support/test_support.h"

namespace brivanta::player {
namespace {

using namespace std::chrono_literals;

// Accepts one connection, reads one line into `received`, writes `answer` (unless silent),
// then keeps the connection open until the client hangs up.
class ScriptedPeer {
public:
    ScriptedPeer(std::string answer, bool silent = false)
        : path_(platform_path()), answer_(std::move(answer)), silent_(silent) {
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        ::close(listen_fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

private:
    static std::string platform_path() { return "/tmp/brivanta-ipc-test-" + uuid_v4_simple() + ".sock"; }
    void serve() {
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        char c;
        while (::read(fd, &c, 1) == 1) {
            received_ += c;
            if (c == '\n') break;
        }
        if (!silent_) {
            size_t sent = 0;
            while (sent < answer_.size()) {
                ssize_t n = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            if (close_after_) ::shutdown(fd, SHUT_WR);
        }
        // Wait for the client to hang up.
        while (::read(fd, &c, 1) > 0) {
        }
        ::close(fd);
    }

    std::string path_;
    std::string answer_;
    bool silent_;
    bool close_after_ = true;
    int listen_fd_ = -1;
    std::string received_;
    std::thread thread_;
};

TEST(Ipc, SkipsEventLinesBeforeTheReply) {
    ScriptedPeer peer(R"({"event":"property-change","name":"pause","data":true})"
                      "\n"
                      R"({"event":"playback-restart"})"
                      "\n"
                      R"({"data":42.5,"request_id":0,"error":"success"})"
                      "\n");
    auto reply = mpv_command(peer.path(), json::array({"get_property", "time-pos"}));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply_data(*reply), 42.5);
    EXPECT_EQ(peer.received(), R"({"command":["get_property","time-pos"]})"
                               "\n");
}

TEST(Ipc, TheRequestIsOneLineWrittenByTheJsonWriter) {
    ScriptedPeer peer("{\"error\":\"success\"}\n");
    std::string title = "Title\"}\n{\"command\":[\"quit\"]}";
    ASSERT_TRUE(mpv_command(peer.path(), json::array({"set_property", "title", title})).ok());
    std::string line = peer.received();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(json::parse(line)["command"][2], title);
}

TEST(Ipc, LongRepliesAndRepliesEndedByTheStream) {
    std::string big(20000, 'a');
    ScriptedPeer peer("{\"data\":\"" + big + "\",\"error\":\"success\"}\n");
    auto reply = mpv_command(peer.path(), json::array({"get_property", "x"}));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply_data(*reply).get<std::string>().size(), 20000u);

    ScriptedPeer no_newline("{\"error\":\"success\",\"data\":1}");
    auto ended = mpv_command(no_newline.path(), json::array({"get_property", "x"}));
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(reply_data(*ended), 1);
}

TEST(Ipc, FailureTexts) {
    ScriptedPeer not_json("this is not json\n");
    auto parse = mpv_command(not_json.path(), json::array({"x"}));
    ASSERT_FALSE(parse.ok());
    EXPECT_EQ(parse.error().rfind("IPC parse failed: ", 0), 0u) << parse.error();
    EXPECT_NE(parse.error().find(" / this is not json"), std::string::npos) << parse.error();

    ScriptedPeer latin1("{\"data\":\"caf\xE9\"}\n");
    auto utf8 = mpv_command(latin1.path(), json::array({"x"}));
    ASSERT_FALSE(utf8.ok());
    EXPECT_EQ(utf8.error().rfind("IPC read failed: ", 0), 0u) << utf8.error();

    ScriptedPeer only_events("{\"event\":\"idle\"}\n");
    auto events = mpv_command(only_events.path(), json::array({"x"}));
    ASSERT_FALSE(events.ok());
    EXPECT_EQ(events.error().rfind("IPC read failed: ", 0), 0u) << events.error();

    auto missing = mpv_command("/tmp/brivanta-no-such-" + uuid_v4_simple() + ".sock", json::array({"x"}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("IPC open failed: ", 0), 0u) << missing.error();
}

TEST(Ipc, APeerThatNeverAnswersRunsIntoTheTimeLimit) {
    ScriptedPeer silent("", true);
    auto reply = mpv_command(silent.path(), json::array({"get_property", "pause"}), 300ms);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "IPC read failed: timed out");
}

TEST(Ipc, ReplyErrors) {
    EXPECT_EQ(ipc_reply_error(json{{"error", "success"}}), std::nullopt);
    EXPECT_EQ(ipc_reply_error(json{{"error", "invalid parameter"}}), "invalid parameter");
    EXPECT_EQ(ipc_reply_error(json{{"error", 3}}), std::nullopt);
    EXPECT_EQ(ipc_reply_error(json::object()), std::nullopt);
    EXPECT_EQ(ipc_reply_error(json("error")), std::nullopt);
}

TEST(Ipc, SocketPathsAreFreshAndInTheRuntimeFolder) {
    testing::TempHome home;
    std::string a = make_pipe_path(), b = make_pipe_path();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind((home.root() / "run" / "brivanta-mpv-").string(), 0), 0u) << a;
    EXPECT_EQ(a.size(), (home.root() / "run").string().size() + 1 + 13 + 32 + 5);
    EXPECT_EQ(a.substr(a.size() - 5), ".sock");
}

}  // namespace
}  // namespace brivanta::player
