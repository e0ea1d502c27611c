// The device identity file and the device commands against the fake service.
#include "account/devices.h"

#include <gtest/gtest.h>

#include <barrier>
#include <regex>
#include <set>
#include <thread>

#include "account/fixture.h"
#include "core/files.h"

namespace brivanta::account {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

class DeviceId : public testing::PrivateHome {
protected:
    fs::path file() { return *store::secure_dir() / "device_id.txt"; }
};

TEST_F(DeviceId, CreatedOnceThenReadAsWritten) {
    auto id = load_device_id();
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(*read_file(file()), *id);  // no line end
    EXPECT_EQ(*load_device_id(), *id);

    ASSERT_TRUE(write_file_atomic(file(), "  abc \r\n").ok());
    EXPECT_EQ(*load_device_id(), "abc");
    EXPECT_EQ(*read_file(file()), "  abc \r\n");

    ASSERT_TRUE(write_file_atomic(file(), " \n\t").ok());
    auto fresh = load_device_id();
    EXPECT_EQ(fresh->size(), 36u);
    EXPECT_EQ(*read_file(file()), *fresh);

    fs::remove(file());
    fs::create_directory(file());
    EXPECT_FALSE(load_device_id().ok());
}

// Tasks that find no id file at the same moment agree on one id.
TEST_F(DeviceId, ConcurrentFirstStartsAgreeOnOneId) {
    for (int round = 0; round < 5; ++round) {
        fs::remove(file());
        constexpr int kTasks = 12;
        std::barrier start(kTasks);
        std::vector<std::string> ids(kTasks);
        std::vector<std::thread> tasks;
        for (int i = 0; i < kTasks; ++i)
            tasks.emplace_back([&, i] {
                start.arrive_and_wait();
                ids[i] = load_device_id().value();
            });
        for (auto& t : tasks) t.join();
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << "round " << round;
        EXPECT_EQ(*read_file(file()), ids[0]);
    }
}

class Devices : public testing::AccountFlow {
protected:
    void SetUp() override {
        add_family();
        fake.edit_account("ann@example.com", [](testing::FakeAccount& a) {
            a.devices.push_back({{"device_id", "other-pc"}, {"device_name", "Laptop"}});
        });
        ASSERT_TRUE(login().ok());
        fake.clear_requests();
    }
    void remove_this_computer() {
        const std::string id = *load_device_id();
        fake.edit_account("ann@example.com", [&](testing::FakeAccount& a) {
            std::erase_if(a.devices, [&](const json& d) { return d.value("device_id", "") == id; });
        });
    }
};

TEST_F(Devices, SnapshotEnrolListAndRemove) {
    auto snap = run_command("devices_snapshot");
    ASSERT_TRUE(snap.ok()) << snap.error();
    EXPECT_EQ((*snap)["deviceRevoked"], false);
    EXPECT_EQ((*snap)["needsEnroll"], false);
    ASSERT_EQ((*snap)["devices"].size(), 2u);
    EXPECT_EQ((*snap)["devices"][1]["isCurrent"], true);
    EXPECT_EQ((*snap)["devices"][1]["deviceOs"], "Linux");

    auto enrolled = run_command("devices_enroll");
    ASSERT_TRUE(enrolled.ok()) << enrolled.error();
    EXPECT_EQ(fake.requests_to("/devices/" + *load_device_id(), "POST").size(), 1u);

    EXPECT_EQ(run_command("devices_remove", {{"deviceId", *load_device_id()}}).error(),
              "Cannot remove this device while signed in on it");
    auto removed = run_command("devices_remove", {{"deviceId", "other-pc"}});
    ASSERT_TRUE(removed.ok()) << removed.error();
    ASSERT_EQ((*removed)["devices"].size(), 1u);
    EXPECT_EQ((*removed)["devices"][0]["isCurrent"], true);
    auto again = run_command("devices_remove", {{"deviceId", "other-pc"}});
    EXPECT_EQ(again.error().rfind("device remove HTTP 404 Not Found: ", 0), 0u) << again.error();
}

TEST_F(Devices, ARegistrationThatDoesNotTakeNeedsEnrolment) {
    remove_this_computer();
    fake.set_registration_adds_device(false);
    EXPECT_EQ(run_command("devices_enroll").error(), "This device was not added to the account");
    EXPECT_EQ(stored().device_enrolled, false);
    auto snap = run_command("devices_snapshot");
    ASSERT_TRUE(snap.ok()) << snap.error();
    EXPECT_EQ((*snap)["needsEnroll"], true);
    EXPECT_TRUE(stored().access_token.has_value());
}

TEST_F(Devices, AComputerRemovedFromTheAccountIsSignedOutOnTheNextSnapshot) {
    remove_this_computer();
    auto snap = run_command("devices_snapshot");
    ASSERT_TRUE(snap.ok()) << snap.error();
    EXPECT_EQ((*snap)["deviceRevoked"], true);
    EXPECT_EQ((*snap)["devices"].size(), 1u);
    EXPECT_FALSE(stored().access_token.has_value());
    EXPECT_EQ(run_command("devices_snapshot").error(), "Not signed in");
}

TEST_F(Devices, ASelectionOnARemovedComputerAnswersSignedOut) {
    remove_this_computer();
    auto status = run_command("auth_select_profile", {{"profileId", "main"}});
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ((*status)["deviceRevoked"], true);
    EXPECT_EQ((*status)["sessionKind"], "none");
    EXPECT_FALSE(stored().access_token.has_value());
}

// Only a real list may say this computer is gone: a reply whose data is no list fails and
// leaves the session alone.
TEST_F(Devices, ADeviceListThatIsNoListFailsAndNeverSignsOut) {
    for (const char* data : {R"({"id":1})", "null", R"("devices")"}) {
        std::string body = std::string(R"({"success":true,"data":)") + data + "}";
        fake.intercept([body](const testing::RecordedRequest& r, httplib::Response& res) {
            if (r.path != "/api/account/devices") return false;
            res.set_content(body, "application/json");
            return true;
        });
        EXPECT_EQ(run_command("devices_snapshot").error(), "List devices failed") << data;
        EXPECT_TRUE(stored().access_token.has_value()) << data;
    }
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path != "/api/account/devices") return false;
        res.set_content(R"({"success":true,"data":[]})", "application/json");
        return true;
    });
    EXPECT_EQ((*run_command("devices_snapshot"))["deviceRevoked"], true);
}

TEST_F(Devices, ListFailuresQuoteTheBodyCut) {
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path != "/api/account/devices") return false;
        res.status = 401;
        res.set_content(std::string(201, 'x'), "text/plain");
        return true;
    });
    EXPECT_EQ(run_command("devices_snapshot").error(),
              "devices list HTTP 401 Unauthorized: " + std::string(200, 'x') + "\xE2\x80\xA6");
    EXPECT_TRUE(stored().access_token.has_value());
}

}  // namespace
}  // namespace brivanta::account
