/*
 * Drives commands along the path a caller uses and checks what comes back: a name is looked up in
 * the installed command table, the row reads its arguments, its function runs, and the reply or
 * the returned result carries the answer. Some tests go through invoke_handler with a captured
 * reply, others hand a row straight to call_command. The table outlives a single test, so a test
 * that installs its own puts the program's table back before it ends. The lane tests hold a job in
 * place with promises, so order and overlap do not hang on timing.
 */
#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "dispatch/args.h"
#include "dispatch/commands.h"
#include "dispatch/lane.h"
#include "fakes/captured_reply.h"

namespace brivanta::dispatch {
namespace {

using testing::CapturedReply;

// Returns null when no command takes the name, otherwise the reply once it has been answered. The
// wait is needed because a task row may answer after invoke_handler has returned.
std::shared_ptr<CapturedReply> call(const std::string& name, json args) {
    auto reply = std::make_shared<CapturedReply>();
    bool handled = invoke_handler(Invocation{name, std::move(args), "main", reply});
    if (!handled) return nullptr;
    reply->wait();
    return reply;
}

TEST(Dispatcher, PingAnswersInFieldOrderWithEchoOrNull) {
    // Key absent, key null, and key given next to one the command does not know: the first two
    // must both echo null, the third "abc".
    for (json args : {json::object(), json{{"echo", nullptr}}, json{{"echo", "abc"}, {"other", 1}}}) {
        auto reply = call("ping", args);
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->value) << *reply->error;
        EXPECT_EQ(reply->answers(), 1);
        const ordered_json& v = *reply->value;
        // The keys are gathered in iteration order and compared as a vector, so a right set of
        // fields in another order fails.
        std::vector<std::string> keys;
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"ok", "serverTsMs", "echo"}));
        EXPECT_EQ(v["ok"], true);
        // A timestamp in seconds would be about a thousand times smaller and fail this bound.
        EXPECT_GT(v["serverTsMs"].get<uint64_t>(), 1'600'000'000'000u);
        EXPECT_EQ(v["echo"], args.value("echo", json(nullptr)));
    }
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
    // Near misses of "ping" (case, trailing space, a prefix of it), the empty name, a 38-character
    // name and a plain unknown one: the match must be exact.
    for (const char* name : {"Ping", "ping ", "pin", "", "a_name_that_is_much_longer_than_thirty", "nope_x"}) {
        auto reply = std::make_shared<CapturedReply>();
        EXPECT_FALSE(invoke_handler(Invocation{name, json::object(), "main", reply})) << name;
        // A false return means the reply is untouched, so the caller can still give the one answer
        // itself.
        EXPECT_EQ(reply->answers(), 0);
    }
    EXPECT_EQ(command_not_found("Ping"), "Command Ping not found");
}

TEST(Dispatcher, WrongArgumentTypeRejectsWithInvalidArgsText) {
    auto reply = call("ping", json{{"echo", 5}});
    ASSERT_TRUE(reply && reply->error);
    // rfind with position 0 matches only at the start, so this is a prefix test; the reason after
    // the colon is left open.
    EXPECT_EQ(reply->error->rfind("invalid args `echo` for command `ping`: ", 0), 0u) << *reply->error;
}

// The argument readers, one row per type and value.
TEST(ArgumentReaders, AcceptAndRefuseByType) {
    // In these braces a list of plain values becomes an array, while a list of pairs that begin
    // with a string becomes an object: "list" is ["a","b"], "map" is {"k":"v"}.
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
    // A floating point value counts as an integer when it has no fraction: 4.0 reads as 4, 3.5 is
    // refused rather than rounded.
    EXPECT_EQ(*a.integer("whole"), 4);
    EXPECT_FALSE(a.integer("frac").ok());
    // 2147483648 is one above the largest int32, so the narrow reader refuses it and the 64-bit
    // one takes it; nothing wraps.
    EXPECT_FALSE(a.int32("big32").ok());
    EXPECT_EQ(*a.integer("big32"), 2147483648LL);
    EXPECT_FALSE(a.uint32("neg").ok());
    // The largest uint32 is still accepted; one more, 4294967296, is refused instead of becoming
    // 0.
    EXPECT_EQ(*a.uint32("u32max"), 4294967295u);
    EXPECT_FALSE(a.uint32("u32over").ok());
    EXPECT_EQ(*a.number("num"), 50.0);
    // An integer widens to a double, but text is not parsed as a number even when it looks like
    // one.
    EXPECT_FALSE(a.number("str50").ok());
    EXPECT_EQ(a.text_list("list")->size(), 2u);
    // One element of the wrong type refuses the whole list; the good "a" is not returned alone.
    EXPECT_FALSE(a.text_list("badlist").ok());
    // Optional readers have two layers: the outer result tells whether the type was right, the
    // inner optional whether a value was given.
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

// Fields reads a request object rather than a command's arguments, so its error has no command
// name and no "invalid args" prefix.
TEST(ArgumentReaders, RequestFieldsNameTheMissingField) {
    json request = {{"url", "http://x"}, {"active", nullptr}};
    Fields f(request);
    EXPECT_EQ(*f.text("url"), "http://x");
    EXPECT_FALSE(f.opt_boolean("active")->has_value());
    EXPECT_EQ(f.text("id").error(), "missing field `id`");
}

}  // namespace
}  // namespace brivanta::dispatch

namespace brivanta::dispatch {
namespace {

// Needs no installed table and no reply: the row is passed in directly and its result comes back
// as a value, which lets a test use a row of its own.
Result<ordered_json> run_row(const Command& row, json args) { return call_command(row, std::string(row.name), args, "main"); }

// A row reads its arguments before its function runs: values arrive typed, optional ones
// empty when absent or null, numbers clamped into a declared range, and the first malformed
// key in row order is the answer.
TEST(CommandRows, ReadArgumentsByTheRow) {
    // The function echoes each value it was given, so the answer shows what the row's reading made
    // of the arguments.
    Command row{"test_row", Mode::Sync,
                {arg::text("name"), arg::opt_uint32("page"), arg::opt_integer("gain").within(0, 5), arg::any("value")},
                [](const CommandCall& call) -> Result<ordered_json> {
                    ordered_json out;
                    // Here the readers give plain values and optionals, not results to check: a
                    // malformed argument has already ended the call before this function runs.
                    out["name"] = call.args.text("name");
                    // Both branches are wrapped in json because a number and nullptr have no
                    // common type for the conditional.
                    out["page"] = call.args.opt_uint32("page") ? json(*call.args.opt_uint32("page")) : json(nullptr);
                    out["gain"] = call.args.opt_integer("gain") ? json(*call.args.opt_integer("gain")) : json(nullptr);
                    out["value"] = call.args.any("value");
                    return out;
                }};
    // With an answer set the call must succeed and match it in full; without one it must fail with
    // a text that starts with error_prefix.
    struct Case {
        json args;
        std::optional<json> answer;
        std::string error_prefix;
    };
    // A gain of 9 becomes 5 and -3 becomes 0, but page -1 is an error, since page declares no
    // range to clamp into. When name and page are both wrong, name is reported because it stands
    // first in the row. A null "value" passes as given, while leaving the key out is an error.
    const Case cases[] = {
        {{{"name", "a"}, {"value", nullptr}}, json{{"name", "a"}, {"page", nullptr}, {"gain", nullptr}, {"value", nullptr}}, ""},
        {{{"name", "a"}, {"page", 2}, {"gain", 9}, {"value", 1}}, json{{"name", "a"}, {"page", 2}, {"gain", 5}, {"value", 1}}, ""},
        {{{"name", "a"}, {"gain", -3}, {"value", 1}}, json{{"name", "a"}, {"page", nullptr}, {"gain", 0}, {"value", 1}}, ""},
        {{{"value", 1}}, std::nullopt, "invalid args `name` for command `test_row`: command test_row missing required key name"},
        {{{"name", 1}, {"page", "x"}}, std::nullopt, "invalid args `name` for command `test_row`: invalid type: integer `1`"},
        {{{"name", "a"}, {"page", -1}, {"value", 1}}, std::nullopt, "invalid args `page` for command `test_row`: invalid value"},
        {{{"name", "a"}}, std::nullopt, "invalid args `value` for command `test_row`: command test_row missing required key value"},
    };
    for (const Case& c : cases) {
        auto answer = run_row(row, c.args);
        if (c.answer) {
            ASSERT_TRUE(answer.ok()) << c.args.dump() << ": " << answer.error();
            // Converting to json drops the field order, so only names and values are compared
            // here.
            EXPECT_EQ(json(*answer), *c.answer) << c.args.dump();
        } else {
            ASSERT_FALSE(answer.ok()) << c.args.dump();
            EXPECT_EQ(answer.error().rfind(c.error_prefix, 0), 0u) << answer.error();
        }
    }
}

// A function that reads a key its row does not declare, or that throws, is answered with
// the text, never left pending.
TEST(CommandRows, AFunctionThatThrowsIsAnsweredWithItsText) {
    Command undeclared{"test_undeclared", Mode::Sync, {arg::text("a")},
                       [](const CommandCall& call) -> Result<ordered_json> { return ordered_json(call.args.text("b")); }};
    auto answer = run_row(undeclared, json{{"a", "x"}});
    ASSERT_FALSE(answer.ok());
    // Only the name of the undeclared key is required in the text, not its exact wording.
    EXPECT_NE(answer.error().find("`b`"), std::string::npos) << answer.error();

    Command throwing{"test_throwing", Mode::Sync, {},
                     [](const CommandCall&) -> Result<ordered_json> { throw std::runtime_error("broken record"); }};
    // The exception's own text is the whole error, with no command name added.
    EXPECT_EQ(run_row(throwing, json::object()).error(), "broken record");
}

// A row that writes its answer as JSON text: the reply gets that text exactly as written
// (spacing and key order included), from a sync and from a task row; a throw and a failure are
// rejections; a caller on its own thread gets the text read back into a value.
TEST(CommandRows, ATextAnswerReachesTheReplyAsWritten) {
    // Odd spacing, 2.50 and an escape that stays six characters in the raw string: parsing and
    // writing the text again would change all three. Static storage lets the handler read it
    // without a capture.
    static constexpr std::string_view kText = R"({ "b" : [1, 2.50, "\u00e9"],"a":null })";
    auto text_row = [](const char* name, Mode mode) {
        // The "fail" argument picks the outcome: absent gives the text, "throw" throws, and any
        // other text is returned as the failure. Only text_handler is set, so handler keeps its
        // default.
        return Command{.name = name, .mode = mode, .args = {arg::opt_text("fail")},
                       .text_handler = [](const CommandCall& call) -> Result<JsonText> {
                           if (auto why = call.args.opt_text("fail")) {
                               if (*why == "throw") throw std::runtime_error("text record broken");
                               return fail(*why);
                           }
                           return JsonText{std::string(kText)};
                       }};
    };
    const CommandTable table = {text_row("text_sync", Mode::Sync), text_row("text_task", Mode::Task)};
    set_command_table(table);
    // Runs on an early return from a failed ASSERT too. Declared after the table, it is destroyed
    // first, so the program's table is back before the local one goes.
    struct Restore {
        ~Restore() { set_command_table(app::command_table()); }
    } restore;
    for (const char* name : {"text_sync", "text_task"}) {
        auto reply = call(name, json::object());
        ASSERT_TRUE(reply && reply->text) << name << ": " << reply->error.value_or("");
        EXPECT_EQ(*reply->text, kText) << name;
        EXPECT_EQ(reply->answers(), 1);
        auto thrown = call(name, json{{"fail", "throw"}});
        EXPECT_EQ(thrown->error.value_or(""), "text record broken") << name;
        EXPECT_FALSE(thrown->text);
        auto failed = call(name, json{{"fail", "no list"}});
        EXPECT_EQ(failed->error.value_or(""), "no list") << name;
    }
    auto value = run_row(table[0], json::object());
    ASSERT_TRUE(value.ok()) << value.error();
    // Read into a value and written again, the text loses its spacing, 2.50 becomes 2.5 and the
    // escape becomes the two UTF-8 bytes C3 A9; "b" still comes before "a".
    EXPECT_EQ(value->dump(), "{\"b\":[1,2.5,\"\xC3\xA9\"],\"a\":null}");
}

// The program's table names each command once and each row declares each key once.
TEST(CommandRows, TheProgramsTableHasUniqueNamesAndKeys) {
    std::set<std::string_view> names;
    for (const Command& c : app::command_table()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        std::set<std::string_view> keys;
        for (const Arg& a : c.args) EXPECT_TRUE(keys.insert(a.key).second) << c.name << " " << a.key;
        // Holds both ways: a lane row without a lane fails, and so does a lane set on a row of
        // another mode.
        EXPECT_EQ(c.mode == Mode::Lane, c.lane != nullptr) << c.name;
        // Compares two "is empty" flags that must differ, so a row with both functions fails just
        // like a row with none.
        EXPECT_NE(c.handler == nullptr, c.text_handler == nullptr) << c.name << " needs exactly one function";
    }
}

// Rows of one lane: the calling thread only hands the call over; the lane runs the functions
// one at a time in call order and answers from its own thread, also for a function that
// throws.
struct LaneProbe {
    std::promise<void> release_first;
    // Built from release_first, so it must stay declared after it: members are initialised in
    // declaration order.
    std::shared_future<void> first_may_end = release_first.get_future().share();
    std::shared_ptr<CapturedReply> first_reply = std::make_shared<CapturedReply>();
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> second_saw_first_answered{false};
    std::atomic<bool> on_caller_thread{false};
    // Taken when the probe is constructed, so the probe has to be created on the thread that runs
    // the test.
    std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::string> order;

    // fetch_add returns the count before the addition: 0 means the function is alone, 1 that
    // another is still inside. Each enter needs its leave, or the next function is wrongly seen as
    // overlapping.
    Result<ordered_json> enter(const char* name) {
        if (running.fetch_add(1) != 0) overlapped = true;
        if (std::this_thread::get_id() == caller) on_caller_thread = true;
        std::lock_guard<std::mutex> g(mutex);
        order.push_back(name);
        return ordered_json(name);
    }
    void leave() { running.fetch_sub(1); }
};
// The row functions capture nothing and find the probe here, so it must be set before the first
// call.
LaneProbe* g_probe = nullptr;

TEST(LaneRows, RunOneAtATimeInCallOrderAndAnswerFromTheLane) {
    LaneProbe probe;
    g_probe = &probe;
    SerialLane lane("test lane");
    const CommandTable table = {
        {"lane_first", Mode::Lane, {}, [](const CommandCall&) -> Result<ordered_json> {
             auto answer = g_probe->enter("first");
             // Blocks the lane's thread between enter and leave, so a second function started
             // meanwhile would find the count at 1.
             g_probe->first_may_end.wait();
             g_probe->leave();
             return answer;
         }, &lane},
        {"lane_second", Mode::Lane, {}, [](const CommandCall&) -> Result<ordered_json> {
             // Read as the function's first step: the lane must have answered the first call
             // before it starts the next function, not merely have finished running it.
             g_probe->second_saw_first_answered = g_probe->first_reply->answers() == 1;
             auto answer = g_probe->enter("second");
             g_probe->leave();
             return answer;
         }, &lane},
        {"lane_throws", Mode::Lane, {}, [](const CommandCall&) -> Result<ordered_json> {
             (void)g_probe->enter("throws");
             // Must come before the throw, since nothing after it runs.
             g_probe->leave();
             throw std::runtime_error("lane record broken");
         }, &lane},
    };
    set_command_table(table);
    // Whatever fails below, the first call ends and the program's table comes back.
    struct Restore {
        LaneProbe& probe;
        bool released = false;
        ~Restore() {
            // Without a release the first function would wait forever. The flag prevents a second
            // set_value, which would throw out of a destructor and end the program.
            if (!released) probe.release_first.set_value();
            set_command_table(app::command_table());
        }
    } restore{probe};

    // The first call holds the lane until released; the calls are handed over without waiting.
    ASSERT_TRUE(invoke_handler(Invocation{"lane_first", json::object(), "main", probe.first_reply}));
    auto second = std::make_shared<CapturedReply>();
    auto throws = std::make_shared<CapturedReply>();
    // Handing over from another thread shows that order follows the calls, not the caller. The
    // join fixes "second" ahead of "throws", and it returns only because the handover does not
    // wait for the held lane.
    std::thread other([&] { invoke_handler(Invocation{"lane_second", json::object(), "main", second}); });
    other.join();
    ASSERT_TRUE(invoke_handler(Invocation{"lane_throws", json::object(), "main", throws}));
    EXPECT_EQ(probe.first_reply->answers(), 0);
    EXPECT_EQ(second->answers(), 0);
    probe.release_first.set_value();
    restore.released = true;

    // The limit turns a lost answer into a failure instead of a hang. The first reply needs no
    // wait of its own, as its answer comes before these two on the lane.
    ASSERT_TRUE(throws->wait_for(std::chrono::seconds(30)));
    ASSERT_TRUE(second->wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(*probe.first_reply->value, "first");
    EXPECT_EQ(*second->value, "second");
    EXPECT_EQ(*throws->error, "lane record broken");
    EXPECT_EQ(throws->answers(), 1);
    EXPECT_TRUE(probe.second_saw_first_answered) << "the second call started before the first was answered";
    EXPECT_FALSE(probe.overlapped);
    EXPECT_FALSE(probe.on_caller_thread);
    // Read without the mutex: the last of the three functions has been answered, so none is still
    // writing.
    EXPECT_EQ(probe.order, (std::vector<std::string>{"first", "second", "throws"}));
}

// A stopped lane has joined its thread and still takes work: a later post starts a new one.
TEST(LaneRows, AStoppedLaneRunsWhatWasPostedAndStartsAgain) {
    SerialLane lane("test lane");
    std::vector<int> ran;
    // The vector needs no lock because stop joins the thread before it is read. The index is
    // captured by value, as the loop variable changes while jobs wait.
    for (int i = 0; i < 3; ++i) lane.post([&ran, i] { ran.push_back(i); });
    lane.stop();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    std::promise<void> done;
    lane.post([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The promise is destroyed before the lane, so the thread is joined first and can no longer be
    // inside set_value.
    lane.stop();
}

// Work outside the lane that must follow its earlier jobs waits for them with flush; the lane
// keeps running afterwards.
TEST(LaneRows, FlushReturnsOnceEveryEarlierJobHasRun) {
    SerialLane lane("test lane");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex m;
    std::vector<int> ran;
    // Waits before taking the mutex, so the lock is not held while the job is blocked.
    lane.post([&, released] {
        released.wait();
        std::lock_guard<std::mutex> g(m);
        ran.push_back(0);
    });
    for (int i = 1; i < 3; ++i)
        lane.post([&, i] {
            std::lock_guard<std::mutex> g(m);
            ran.push_back(i);
        });
    // Releasing from a second thread lets flush be called while the first job may still be
    // waiting; whichever comes first, the result must be the same.
    std::jthread releaser([&] { release.set_value(); });
    lane.flush();
    {
        // The lock is taken after flush and given up before the next post: the jobs need it, so
        // holding it across a flush would block both sides for good.
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    }
    lane.post([&] {
        std::lock_guard<std::mutex> g(m);
        ran.push_back(3);
    });
    lane.flush();
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(ran.size(), 4u);
}

}  // namespace
}  // namespace brivanta::dispatch
