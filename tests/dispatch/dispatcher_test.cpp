#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>

#include "dispatch/args.h"
#include "fakes/captured_reply.h"

namespace brivanta::dispatch {
namespace {

using testing::CapturedReply;

std::shared_ptr<CapturedReply> call(const std::string& name, json args) {
    auto reply = std::make_shared<CapturedReply>();
    bool handled = invoke_handler(Invocation{name, std::move(args), "main", reply});
    if (!handled) return nullptr;
    reply->wait();
    return reply;
}

TEST(Dispatcher, PingAnswersInFieldOrderWithEchoOrNull) {
    for (json args : {json::object(), json{{"echo", nullptr}}, json{{"echo", "abc"}, {"other", 1}}}) {
        auto reply = call("ping", args);
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->value) << *reply->error;
        EXPECT_EQ(reply->answers(), 1);
        const ordered_json& v = *reply->value;
        std::vector<std::string> keys;
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"ok", "serverTsMs", "echo"}));
        EXPECT_EQ(v["ok"], true);
        EXPECT_GT(v["serverTsMs"].get<uint64_t>(), 1'600'000'000'000u);
        EXPECT_EQ(v["echo"], args.value("echo", json(nullptr)));
    }
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
    for (const char* name : {"Ping", "ping ", "pin", "", "a_name_that_is_much_longer_than_thirty", "nope_x"}) {
        auto reply = std::make_shared<CapturedReply>();
        EXPECT_FALSE(invoke_handler(Invocation{name, json::object(), "main", reply})) << name;
        EXPECT_EQ(reply->answers(), 0);
    }
    EXPECT_EQ(command_not_found("Ping"), "Command Ping not found");
}

TEST(Dispatcher, WrongArgumentTypeRejectsWithInvalidArgsText) {
    auto reply = call("ping", json{{"echo", 5}});
    ASSERT_TRUE(reply && reply->error);
    EXPECT_EQ(reply->error->rfind("invalid args `echo` for command `ping`: ", 0), 0u) << *reply->error;
}

// The argument readers, one row per type and value.
TEST(ArgumentReaders, AcceptAndRefuseByType) {
    const json args = {
        {"s", "x"},           {"b", true},          {"i", 7},
        {"frac", 3.5},        {"whole", 4.0},       {"big32", 2147483648LL},
        {"neg", -1},          {"u32max", 4294967295LL}, {"u32over", 4294967296LL},
        {"null", nullptr},    {"list", {"a", "b"}}, {"badlist", {"a", 1}},
        {"map", {{"k", "v"}}}, {"num", 50},        {"str50", "50"},
    };
    Args a("cmd_test", args);
    EXPECT_EQ(*a.text("s"), "x");
    EXPECT_TRUE(*a.boolean("b"));
    EXPECT_EQ(*a.integer("i"), 7);
    EXPECT_EQ(*a.integer("whole"), 4);
    EXPECT_FALSE(a.integer("frac").ok());
    EXPECT_FALSE(a.int32("big32").ok());
    EXPECT_EQ(*a.integer("big32"), 2147483648LL);
    EXPECT_FALSE(a.uint32("neg").ok());
    EXPECT_EQ(*a.uint32("u32max"), 4294967295u);
    EXPECT_FALSE(a.uint32("u32over").ok());
    EXPECT_EQ(*a.number("num"), 50.0);
    EXPECT_FALSE(a.number("str50").ok());
    EXPECT_EQ(a.text_list("list")->size(), 2u);
    EXPECT_FALSE(a.text_list("badlist").ok());
    EXPECT_EQ(a.opt_text_map("map")->value().at("k"), "v");
    // Optional keys: missing and null both mean "not given".
    EXPECT_FALSE(a.opt_text("missing")->has_value());
    EXPECT_FALSE(a.opt_text("null")->has_value());
    // Required keys: null is a type error, a missing key names the command and the key.
    auto null_required = a.text("null");
    ASSERT_FALSE(null_required.ok());
    EXPECT_EQ(null_required.error().rfind("invalid args `null` for command `cmd_test`: ", 0), 0u);
    auto missing = a.text("key");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "invalid args `key` for command `cmd_test`: command cmd_test missing required key key");
    auto frac = a.integer("frac");
    EXPECT_EQ(frac.error(), "invalid args `frac` for command `cmd_test`: invalid type: floating point `3.5`, expected i64");
}

TEST(ArgumentReaders, RequestFieldsNameTheMissingField) {
    json request = {{"url", "http://x"}, {"active", nullptr}};
    Fields f(request);
    EXPECT_EQ(*f.text("url"), "http://x");
    EXPECT_FALSE(f.opt_boolean("active")->has_value());
    EXPECT_EQ(f.text("id").error(), "missing field `id`");
}

}  // namespace
}  // namespace brivanta::dispatch
