#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/test_support.h"

namespace brivanta::shell {
namespace {

TEST(SingleInstance, SecondStartHandsItsArgumentsOver) {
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

    auto second = SingleInstance::acquire(path, {"brivanta", "brivanta://title/1"}, "/work", handed);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(handed);
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<std::string>{"brivanta", "brivanta://title/1"}));
    EXPECT_EQ(got_cwd, "/work");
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

}  // namespace
}  // namespace brivanta::shell
