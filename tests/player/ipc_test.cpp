// MpvConnection against scripted peers on a Unix socket: event lines before the reply, long
// replies, broken replies, a peer that never answers, what the request line holds; and one
// connection carrying many requests from several threads, a late reply that must not answer
// the next request, and a close that ends a waiting request.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/uuid.h"
#include "player/mpv/ipc.h"
#include "player_support.h"
#include "support/test_support.h"

namespace brivanta::player {
namespace {

using namespace std::chrono_literals;

// One request over a connection of its own (the connection ends with the call).
Result<json> ask(const std::string& path, json command, std::chrono::milliseconds limit = kIpcTimeLimit) {
    // The connection is a temporary, and its destruction hangs up. ScriptedPeer depends on that:
    // its last read loop ends when the client goes away, and until then its thread cannot be
    // joined.
    return MpvConnection(path).command(std::move(command), limit);
}

// Accepts one connection, reads one line into `received`, writes `answer` (unless silent),
// then keeps the connection open until the client hangs up.
class ScriptedPeer {
public:
    ScriptedPeer(std::string answer, bool silent = false)
        : path_(platform_path()), answer_(std::move(answer)), silent_(silent) {
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying one byte less than the size into a zeroed address keeps the terminating NUL. The
        // path has 23 + 32 + 5 = 60 characters, well within the 108 bytes Linux has for it.
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 4);
        // The thread starts after bind and listen, so a client can connect as soon as the
        // constructor returns, even if serve() has not reached accept yet.
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        // Shutting down the listening socket makes a blocked accept fail on Linux, so the join
        // also returns when no client ever connected.
        thread_.join();
        ::close(listen_fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string received() {
        // Joining first means that received_ is complete and can be read without a lock. The
        // client must have hung up by then. The empty thread put in its place gives the destructor
        // something to join.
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
                // A send may take just part of a long answer, such as the 20000-character one,
                // hence the loop. MSG_NOSIGNAL turns a vanished client into an error instead of a
                // SIGPIPE that would end the test process.
                ssize_t n = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            // Closing the writing side alone tells the client that no more will come, while this
            // side can still read and notice the hang-up. The tests with an unfinished line or
            // with events alone rely on this end of stream.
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
    auto reply = ask(peer.path(), json::array({"get_property", "time-pos"}));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply_data(*reply), 42.5);
    EXPECT_EQ(peer.received(), R"({"command":["get_property","time-pos"]})"
                               "\n");
}

TEST(Ipc, TheRequestIsOneLineWrittenByTheJsonWriter) {
    ScriptedPeer peer("{\"error\":\"success\"}\n");
    // The title holds a quote, a line break and what looks like a second command. Escaped by the
    // JSON writer, the break becomes a backslash and an n, so the one real newline is the end of
    // the request.
    std::string title = "Title\"}\n{\"command\":[\"quit\"]}";
    ASSERT_TRUE(ask(peer.path(), json::array({"set_property", "title", title})).ok());
    std::string line = peer.received();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(json::parse(line)["command"][2], title);
}

TEST(Ipc, LongRepliesAndRepliesEndedByTheStream) {
    std::string big(20000, 'a');
    ScriptedPeer peer("{\"data\":\"" + big + "\",\"error\":\"success\"}\n");
    auto reply = ask(peer.path(), json::array({"get_property", "x"}));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply_data(*reply).get<std::string>().size(), 20000u);

    // With no newline, the end of the stream has to finish the line. The text received so far is
    // then parsed as a normal reply.
    ScriptedPeer no_newline("{\"error\":\"success\",\"data\":1}");
    auto ended = ask(no_newline.path(), json::array({"get_property", "x"}));
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(reply_data(*ended), 1);
}

TEST(Ipc, FailureTexts) {
    ScriptedPeer not_json("this is not json\n");
    auto parse = ask(not_json.path(), json::array({"x"}));
    ASSERT_FALSE(parse.ok());
    EXPECT_EQ(parse.error().rfind("IPC parse failed: ", 0), 0u) << parse.error();
    EXPECT_NE(parse.error().find(" / this is not json"), std::string::npos) << parse.error();

    // The byte E9 is an accented letter in Latin-1 but is not valid UTF-8 when a quote follows it.
    // The failure counts as one of reading, not of parsing.
    ScriptedPeer latin1("{\"data\":\"caf\xE9\"}\n");
    auto utf8 = ask(latin1.path(), json::array({"x"}));
    ASSERT_FALSE(utf8.ok());
    EXPECT_EQ(utf8.error().rfind("IPC read failed: ", 0), 0u) << utf8.error();

    // The event line is skipped and then the stream ends. An event must not be taken for the
    // reply, so the request fails.
    ScriptedPeer only_events("{\"event\":\"idle\"}\n");
    auto events = ask(only_events.path(), json::array({"x"}));
    ASSERT_FALSE(events.ok());
    EXPECT_EQ(events.error().rfind("IPC read failed: ", 0), 0u) << events.error();

    auto missing = ask("/tmp/brivanta-no-such-" + uuid_v4_simple() + ".sock", json::array({"x"}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("IPC open failed: ", 0), 0u) << missing.error();
}

TEST(Ipc, APeerThatNeverAnswersRunsIntoTheTimeLimit) {
    ScriptedPeer silent("", true);
    auto reply = ask(silent.path(), json::array({"get_property", "pause"}), 300ms);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "IPC read failed: timed out");
}

TEST(Ipc, ReplyErrors) {
    EXPECT_EQ(ipc_reply_error(json{{"error", "success"}}), std::nullopt);
    EXPECT_EQ(ipc_reply_error(json{{"error", "invalid parameter"}}), "invalid parameter");
    // Only a string other than "success" is an error. A number, a missing key or a reply that is
    // not an object gives no error text.
    EXPECT_EQ(ipc_reply_error(json{{"error", 3}}), std::nullopt);
    EXPECT_EQ(ipc_reply_error(json::object()), std::nullopt);
    EXPECT_EQ(ipc_reply_error(json("error")), std::nullopt);
}

TEST(Ipc, SocketPathsAreFreshAndInTheRuntimeFolder) {
    testing::TempHome home;
    std::string a = make_ipc_socket_path(), b = make_ipc_socket_path();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind((home.root() / "run" / "brivanta-mpv-").string(), 0), 0u) << a;
    // The length adds up from the folder, one slash, the 13 characters of "brivanta-mpv-", 32 for
    // the unique part and 5 for ".sock".
    EXPECT_EQ(a.size(), (home.root() / "run").string().size() + 1 + 13 + 32 + 5);
    EXPECT_EQ(a.substr(a.size() - 5), ".sock");
}


// Serves any number of connections, one after the other; for each line received it calls
// `answer` (with the line's index over the whole life of the peer) and writes the lines it
// returns. Counts the connections it accepted.
class LinePeer {
public:
    using Answer = std::function<std::vector<std::string>(const json& request, int index)>;
    explicit LinePeer(Answer answer) : path_("/tmp/brivanta-ipc-test-" + uuid_v4_simple() + ".sock"), answer_(std::move(answer)) {
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~LinePeer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listen_fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    int connections() const { return connections_.load(); }
    int lines() const { return lines_.load(); }

private:
    void serve() {
        for (;;) {
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) return;
            {
                std::lock_guard<std::mutex> g(mutex_);
                client_ = fd;
            }
            ++connections_;
            std::string line;
            char c;
            while (::read(fd, &c, 1) == 1) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                // The counter is not reset between connections, and it rises before the answer is
                // made. A test that sees lines() == 3 knows that the third request has arrived,
                // answered or not.
                int index = lines_++;
                for (const std::string& out : answer_(json::parse(line), index)) {
                    std::string text = out + "\n";
                    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
                }
                line.clear();
            }
            {
                // The descriptor is forgotten under the mutex before it is closed, so the
                // destructor cannot shut down a number that the system has meanwhile given to
                // something else.
                std::lock_guard<std::mutex> g(mutex_);
                client_ = -1;
            }
            ::close(fd);
        }
    }

    std::string path_;
    Answer answer_;
    int listen_fd_ = -1;
    std::mutex mutex_;
    int client_ = -1;
    std::atomic<int> connections_{0};
    std::atomic<int> lines_{0};
    std::thread thread_;
};

// A reply naming what was asked: {"data": <the command's second element>}, after an event line.
std::vector<std::string> echo(const json& request, int) {
    // The event carries data of its own, so taking it for the reply would give 0 instead of the
    // name asked for. Requests carry no id and the replies say 0, which leaves their order to tell
    // them apart.
    return {R"({"event":"property-change","name":"x","data":0})",
            json{{"data", request["command"][1]}, {"error", "success"}, {"request_id", 0}}.dump()};
}

TEST(IpcConnection, ManyRequestsFromSeveralThreadsShareOneConnectionAndEachGetsItsReply) {
    LinePeer peer(echo);
    MpvConnection ipc(peer.path());
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Names such as "p2-7" occur once in the whole test, so a reply handed to the
                // wrong thread does not match. Four threads with 25 requests each give the 100
                // expected below.
                std::string name = "p" + std::to_string(t) + "-" + std::to_string(i);
                auto reply = ipc.command(json::array({"get_property", name}));
                if (reply && reply_data(*reply) == name) ++right;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 100);
    EXPECT_EQ(peer.connections(), 1);
}

TEST(IpcConnection, ALateReplyIsDroppedAndNeverAnswersTheNextRequest) {
    // The first request is answered only once the second has arrived, long after its limit.
    LinePeer peer([](const json& request, int index) -> std::vector<std::string> {
        if (index == 0) return {};
        // The second request sets off two lines: the overdue reply to the first, then its own. The
        // connection has to remember that one reply is still owed and drop it, or the second
        // caller would receive "first".
        return {json{{"data", "first"}, {"error", "success"}}.dump(),
                json{{"data", request["command"][1]}, {"error", "success"}}.dump()};
    });
    MpvConnection ipc(peer.path());
    auto first = ipc.command(json::array({"get_property", "first"}), 200ms);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), "IPC read failed: timed out");
    auto second = ipc.command(json::array({"get_property", "second"}));
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(reply_data(*second), "second");
    // Opening a new connection after the timeout would also get rid of the late reply. The count
    // shows that the old one was kept.
    EXPECT_EQ(peer.connections(), 1);
}

TEST(IpcConnection, CloseEndsAWaitingRequestAtOnceAndRefusesLaterOnes) {
    // Two lines are answered; the third never is.
    LinePeer peer([](const json& request, int index) -> std::vector<std::string> {
        if (index < 2) return {json{{"data", request["command"][1]}}.dump()};
        return {};
    });
    MpvConnection ipc(peer.path());
    ASSERT_TRUE(ipc.command(json::array({"get_property", "a"})).ok());
    ASSERT_TRUE(ipc.command(json::array({"get_property", "b"})).ok());
    EXPECT_EQ(peer.connections(), 1);

    // The limit of 60 seconds is far above the 10 seconds waited below, so the request can end in
    // time through close() and not by timing out.
    auto waiting = std::async(std::launch::async, [&] { return ipc.command(json::array({"get_property", "c"}), 60s); });
    // Waiting until the peer has read the third line makes sure that close() meets a request
    // already sent and waiting for its reply, not one still to be written.
    ASSERT_TRUE(testing::wait_until([&] { return peer.lines() == 3; }, 10s));
    ipc.close();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    auto ended = waiting.get();
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error(), "IPC read failed: connection closed");
    auto after = ipc.command(json::array({"get_property", "d"}));
    ASSERT_FALSE(after.ok());
    // Closing is final. The peer is still listening, so a connection that reopened on demand would
    // get through here; instead the request is refused as an open failure.
    EXPECT_EQ(after.error(), "IPC open failed: connection closed");
}

}  // namespace
}  // namespace brivanta::player
