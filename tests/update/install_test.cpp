#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "core/files.h"
#include "fakes/fake_tmdb.h"
#include "fakes/fake_update_server.h"
#include "update/minisign.h"
#include "update/signing.h"

namespace brivanta::update {
namespace {

namespace fs = std::filesystem;
using testing::FakeUpdateServer;
using testing::MinisignSigner;

// A folder of its own per test, removed afterwards.
struct TempFolder {
    TempFolder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("brivanta-install-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path());
        return out;
    }
    fs::path path;
};

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The text of a file once it exists (the started installer writes it on its own time).
std::string wait_for_file(const fs::path& p) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        auto text = read_file(p);
        if (text && !text->empty() && text->back() == '\n') return *text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// An installer script that writes its argument count and arguments to `out`.
std::string recording_installer(const fs::path& out) {
    return "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out.string() + ".part'\nmv '" + out.string() + ".part' '" +
           out.string() + "'\n";
}

class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        signer = new MinisignSigner();
        other = new MinisignSigner();
    }
    static void TearDownTestSuite() {
        delete signer;
        delete other;
    }

    UpdatePackage offered(const std::string& bytes, bool legacy = false) {
        server.reply("/setup.run", {200, bytes});
        return UpdatePackage{"2.0.1", 140, "optional", std::nullopt, server.url("/setup.run"),
                             signer->sign(bytes, legacy), std::nullopt, "linux-x86_64"};
    }

    InstallSettings settings() {
        InstallSettings s;
        s.key_setting = signer->key_setting();
        s.current_build = 128;
        s.timeout = std::chrono::milliseconds(1500);
        s.launch.temp_root = temp.path;
        s.launch.end_process = [this](int code) { ended.push_back(code); };
        return s;
    }

    static MinisignSigner* signer;
    static MinisignSigner* other;
    FakeUpdateServer server;
    TempFolder temp;
    TempFolder outputs;
    std::vector<int> ended;
};
MinisignSigner* Install::signer = nullptr;
MinisignSigner* Install::other = nullptr;

TEST(InstallerFileName, IsOnePlainNameBuiltFromVersionAndBuild) {
    struct Case {
        const char* version;
        int32_t build;
        const char* name;
    };
    for (const auto& c : std::vector<Case>{{"1.2.0", 131, "brivanta-setup-1-2-0-131.exe"},
                                           {"2.0.1", 140, "brivanta-setup-2-0-1-140.exe"},
                                           {"2.0.0-rc_1+x", 7, "brivanta-setup-2-0-0-rc_1+x-7.exe"},
                                           {"../../etc/x", 1, "brivanta-setup---_--_etc_x-1.exe"},
                                           {"1 0\n;$(id)", 2, "brivanta-setup-1_0____id_-2.exe"},
                                           {"", 3, "brivanta-setup--3.exe"}})
        EXPECT_EQ(installer_file_name(c.version, c.build), c.name) << c.version;
}

TEST_F(Install, VerifiedInstallerIsWrittenPrivatelyStartedWithSlashSAndTheProgramEnds) {
    for (bool legacy : {true, false}) {
        fs::path out = outputs.path / (legacy ? "legacy.args" : "prehashed.args");
        std::string installer = recording_installer(out);
        TempFolder own;
        auto s = settings();
        s.launch.temp_root = own.path;
        Status r = update_install(offered(installer, legacy), s);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(ended, std::vector<int>{0});
        ended.clear();

        auto folders = own.entries();
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].filename().string().rfind("brivanta-update-", 0), 0u);
        EXPECT_EQ(mode_of(folders[0]), 0700u);
        fs::path file = folders[0] / "brivanta-setup-2-0-1-140.exe";
        EXPECT_EQ(mode_of(file), 0700u);
        EXPECT_EQ(read_file(file).value(), installer);
        EXPECT_EQ(wait_for_file(out), "1\n/S\n");
    }
    auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, "/setup.run");
    EXPECT_EQ(got[0].headers.count("User-Agent"), 0u);
}

TEST_F(Install, RefusalsBeforeTheDownloadTouchNothing) {
    const std::string scheme = "Download failed: the update URL must be http or https";
    struct Case {
        const char* what;
        std::function<void(UpdatePackage&, InstallSettings&)> change;
        std::string error;
    };
    std::vector<Case> cases = {
        {"build of this program", [](UpdatePackage& p, InstallSettings&) { p.build = 128; },
         "Manifest build is not newer than installed build"},
        {"older build, nothing else valid",
         [](UpdatePackage& p, InstallSettings& s) { p.build = -5; p.target = "x"; s.key_setting.clear(); },
         "Manifest build is not newer than installed build"},
        {"no key", [](UpdatePackage&, InstallSettings& s) { s.key_setting.clear(); }, std::string(kKeyNotConfigured)},
        {"placeholder key before a wrong target",
         [](UpdatePackage& p, InstallSettings& s) { s.key_setting = "REPLACE_WITH_KEY"; p.target = "windows-x86_64"; },
         std::string(kKeyNotConfigured)},
        {"capitalised target", [](UpdatePackage& p, InstallSettings&) { p.target = "Linux-x86_64"; },
         "Update package is for Linux-x86_64, this app is linux-x86_64"},
        {"file URL", [](UpdatePackage& p, InstallSettings&) { p.url = "file:///bin/sh"; }, scheme},
        {"ftp URL", [](UpdatePackage& p, InstallSettings&) { p.url = "ftp://127.0.0.1/setup.run"; }, scheme},
        {"data URL", [](UpdatePackage& p, InstallSettings&) { p.url = "data:,echo"; }, scheme},
        {"relative URL", [](UpdatePackage& p, InstallSettings&) { p.url = "/setup.run"; }, scheme},
    };
    UpdatePackage good = offered("#!/bin/sh\nexit 0\n");
    for (const auto& c : cases) {
        UpdatePackage p = good;
        InstallSettings s = settings();
        c.change(p, s);
        Status r = update_install(p, s);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(Install, DownloadAndSignatureFailuresNeverWriteOrStartAnything) {
    using Stall = FakeUpdateServer::Stall;
    const std::string installer = "#!/bin/sh\ntouch '" + (outputs.path / "ran").string() + "'\n";
    std::string tampered = installer;
    tampered[2] = 'X';
    struct Case {
        const char* what;
        FakeUpdateServer::Reply reply;
        std::function<void(UpdatePackage&, InstallSettings&)> change;
        std::string error;  // exact, or a prefix when it ends in ": "
    };
    auto none = [](UpdatePackage&, InstallSettings&) {};
    std::vector<Case> cases = {
        {"not found", {404, "gone"}, none, "Download HTTP 404 Not Found"},
        {"server error", {500, ""}, none, "Download HTTP 500 Internal Server Error"},
        {"empty body", {200, ""}, none, "Empty update download"},
        {"no answer", {200, installer, Stall::BeforeHead}, none, "Download failed: "},
        {"cut off in the body", {200, installer, Stall::InBody}, none, "Download body: "},
        {"refused connection", {200, installer},
         [](UpdatePackage& p, InstallSettings&) { p.url = testing::closed_origin() + "/setup.run"; },
         "Download failed: "},
        {"tampered installer", {200, tampered}, none,
         "Signature verify failed: " + std::string(kVerificationFailed)},
        {"signed by another key", {200, installer},
         [&](UpdatePackage& p, InstallSettings&) { p.signature = other->sign(installer, false); },
         "Signature verify failed: " + std::string(kDifferentKey)},
        {"tampered trusted comment", {200, installer},
         [](UpdatePackage& p, InstallSettings&) {
             auto at = p.signature.find("\ntrusted comment: ") + 18;
             p.signature.insert(at, "x");
         },
         "Signature verify failed: " + std::string(kVerificationFailed)},
        {"signature text that is no signature", {200, installer},
         [](UpdatePackage& p, InstallSettings&) { p.signature = "untrusted comment: x\n"; },
         "Invalid signature: " + std::string(kInvalidEncoding)},
        {"key setting that is no key", {200, installer},
         [](UpdatePackage&, InstallSettings& s) { s.key_setting = "bm90IGEga2V5"; },
         "Invalid updater pubkey: " + std::string(kInvalidEncoding)},
    };
    UpdatePackage good = offered(installer);
    for (const auto& c : cases) {
        UpdatePackage p = good;
        InstallSettings s = settings();
        c.change(p, s);
        server.reply("/setup.run", c.reply);
        Status r = update_install(p, s);
        ASSERT_FALSE(r.ok()) << c.what;
        if (c.error.substr(c.error.size() - 2) == ": ") EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
        else EXPECT_EQ(r.error(), c.error) << c.what;
    }
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(temp.entries().empty());
    EXPECT_FALSE(fs::exists(outputs.path / "ran"));
}

TEST_F(Install, WriteAndStartFailuresKeepTheProgramRunning) {
    // A signed file that is not a program: written, refused by the system, and left in place.
    std::string not_a_program = "\x7f" "ELF but not really";
    Status r = update_install(offered(not_a_program), settings());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to start installer: Exec format error");
    auto folders = temp.entries();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(read_file(folders[0] / "brivanta-setup-2-0-1-140.exe").value(), not_a_program);

    auto s = settings();
    s.launch.temp_root = temp.path / "missing";
    r = update_install(offered("#!/bin/sh\nexit 0\n"), s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Write installer temp: ", 0), 0u) << r.error();
    EXPECT_TRUE(ended.empty());
}

// The real end of the process: exit code 0 right after the start, no exit handler run.
TEST(InstallEnd, TheProgramEndsWithZeroWithoutItsExitHandlers) {
    // Forked without a new start, so the child writes where this test looks.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder temp, outputs;
    fs::path out = outputs.path / "args";
    std::string installer = recording_installer(out);
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handler ran", stderr); });
            LaunchSettings s;
            s.temp_root = temp.path;
            (void)launch_installer(installer, "2.0.1", 140, s);
            std::fputs("still running", stderr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(wait_for_file(out), "1\n/S\n");
}

}  // namespace
}  // namespace brivanta::update
