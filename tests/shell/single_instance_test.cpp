#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>
#include <mutex>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/test_support.h"

namespace brivanta::shell {
namespace {

// A second start hands its arguments and folder over; bytes that are no UTF-8 (a raw byte in a
// link typed on a command line) reach the running instance replaced, and the second start
// still ends handed over.
TEST(SingleInstance, SecondStartHandsItsArgumentsOver) {
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::vector<std::string> got;
        std::string got_cwd;
    };
    const std::vector<Case> cases = {
        {{"brivanta", "brivanta://title/1"}, "/work", {"brivanta", "brivanta://title/1"}, "/work"},
        {{"brivanta", "brivanta://search?q=\xff"}, "/w\xfe", {"brivanta", "brivanta://search?q=\xEF\xBF\xBD"}, "/w\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        testing::TempHome home;
        auto path = instance_socket_path();
        bool handed = true;
        auto first = SingleInstance::acquire(path, {"brivanta"}, "/", handed);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_FALSE(handed);

        std::mutex m;
        std::condition_variable cv;
        std::vector<std::string> got;
        std::string got_cwd;
        (*first)->serve([&](std::vector<std::string> args, std::string cwd) {
            std::lock_guard<std::mutex> g(m);
            got = std::move(args);
            got_cwd = std::move(cwd);
            cv.notify_all();
        });

        auto second = SingleInstance::acquire(path, c.args, c.cwd, handed);
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_TRUE(handed);
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(got_cwd, c.got_cwd);
    }
}

// Sends one raw line to the listening socket, as any process of this user could.
void send_line(const std::filesystem::path& path, const std::string& line) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
}

// Lines of every shape leave the listener running: a later second start is still handed over.
TEST(SingleInstance, NoMessageEndsTheListener) {
    testing::TempHome home;
    auto path = instance_socket_path();
    bool handed = true;
    auto first = SingleInstance::acquire(path, {"brivanta"}, "/", handed);
    ASSERT_TRUE(first.ok()) << first.error();
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> got;
    std::vector<std::string> cwds;
    (*first)->serve([&](std::vector<std::string> args, std::string cwd) {
        std::lock_guard<std::mutex> g(m);
        got.push_back(std::move(args));
        cwds.push_back(std::move(cwd));
        cv.notify_all();
        if (got.back() == std::vector<std::string>{"throw"}) throw std::runtime_error("handler failed");
    });
    std::string deep(5000, '[');
    const std::vector<std::string> lines = {R"({"args":[],"cwd":null})", R"({"args":["a"],"cwd":5})", R"({"args":["throw"]})",
                                   R"({"args":{"x":1}})", R"([1,2])", R"(not json)", R"({"args":[1,"b",null]})",
                                   R"({"args":[)" + deep};
    for (const std::string& line : lines) send_line(path, line + "\n");
    auto second = SingleInstance::acquire(path, {"brivanta", "brivanta://title/1"}, "/work", handed);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(handed);
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() == 5; }));
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{}, {"a"}, {"throw"}, {"b"}, {"brivanta", "brivanta://title/1"}}));
    EXPECT_EQ(cwds, (std::vector<std::string>{"", "", "", "", "/work"}));
}

TEST(SingleInstance, StaleSocketFileIsTakenOver) {
    testing::TempHome home;
    auto path = instance_socket_path();
    // A socket file left behind by a process that died: bound, never listening, not removed.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    bool handed = true;
    auto first = SingleInstance::acquire(path, {"brivanta"}, "/", handed);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_FALSE(handed);
}

// An instance that is ending has stopped listening but still runs: a start then waits for the
// lock instead of handing over to it or running beside it, and becomes the instance once the
// ending one has let go.
TEST(SingleInstance, AStartWaitsWhileTheHolderIsEndingThenTakesOver) {
    testing::TempHome home;
    auto path = instance_socket_path();
    bool handed = true;
    auto ending = SingleInstance::acquire(path, {"brivanta"}, "/", handed);
    ASSERT_TRUE(ending.ok()) << ending.error();
    (*ending)->stop_serving();
    EXPECT_FALSE(std::filesystem::exists(path));

    std::promise<std::unique_ptr<SingleInstance>> taken;
    std::thread second([&] {
        bool second_handed = true;
        auto r = SingleInstance::acquire(path, {"brivanta"}, "/", second_handed, std::chrono::minutes(1));
        EXPECT_FALSE(second_handed);
        taken.set_value(r.ok() ? std::move(*r) : nullptr);
    });
    auto result = taken.get_future();
    // While the lock is held the second start has no way to finish.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ending->reset();
    std::unique_ptr<SingleInstance> now_first = result.get();
    second.join();
    ASSERT_NE(now_first, nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));

    // A holder that does not let go: a start gives up after its wait, with its text.
    now_first->stop_serving();
    auto refused = SingleInstance::acquire(path, {"brivanta"}, "/", handed, std::chrono::milliseconds(200));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "another instance is still running");
    EXPECT_FALSE(handed);
}

// Starts at the same moment: exactly one becomes the instance, every other hands over to it.
TEST(SingleInstance, StartsAtOnceMakeOneInstance) {
    testing::TempHome home;
    auto path = instance_socket_path();
    constexpr int kStarts = 8;
    std::vector<std::unique_ptr<SingleInstance>> guards(kStarts);
    std::vector<int> handed(kStarts, -1);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
        starts.emplace_back([&, i] {
            bool h = false;
            auto r = SingleInstance::acquire(path, {"brivanta"}, "/", h, std::chrono::minutes(1));
            ASSERT_TRUE(r.ok()) << r.error();
            guards[i] = std::move(*r);
            handed[i] = h;
        });
    for (auto& t : starts) t.join();
    int first = 0;
    for (int i = 0; i < kStarts; ++i) {
        EXPECT_EQ(guards[i] != nullptr, handed[i] == 0) << i;
        first += guards[i] != nullptr;
    }
    EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace brivanta::shell
