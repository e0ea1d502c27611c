#include "update/signing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/files.h"
#include "platform/process.h"

namespace brivanta::testing {

namespace fs = std::filesystem;

namespace {

// Runs minisign with `args` and waits for it; false when it did not end with 0.
bool run_minisign(const std::vector<std::string>& args) {
    platform::SpawnRequest request{"/usr/bin/minisign", args};
    auto child = platform::ChildProcess::spawn(request, nullptr);
    if (!child) return false;
    for (;;) {
        auto status = child->try_wait();
        if (!status) return false;
        if (*status) return !(*status)->signaled && (*status)->code == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

MinisignSigner::MinisignSigner() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("brivanta-signer-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_TRUE(run_minisign({"-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()}));
    auto pub = read_file(dir_ / "key.pub");
    EXPECT_TRUE(pub.ok()) << pub.error();
    if (pub) key_setting_ = base64_encode(*pub);
}

MinisignSigner::~MinisignSigner() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string MinisignSigner::sign(std::string_view bytes, bool legacy, const std::string& trusted_comment) {
    fs::path file = dir_ / ("file-" + std::to_string(++signed_));
    fs::path sig = file;
    sig += ".minisig";
    EXPECT_TRUE(write_file(file, bytes).ok());
    std::vector<std::string> args = {"-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                     "-x", sig.string(), "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    EXPECT_TRUE(run_minisign(args));
    auto text = read_file(sig);
    EXPECT_TRUE(text.ok()) << text.error();
    return text ? *text : std::string();
}

}  // namespace brivanta::testing
