// The command dispatcher: finds a command by its exact name and runs it on the event-loop
// thread (sync), as a task on the runtime (task), or on the serial lane its row names (lane:
// one command of that lane at a time, in call order, answered from the lane), or as long work
// on the runtime's long-job pool (job: a command that polls or walks many requests, so that it
// never holds a thread of the task commands). One reply per call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/args.h"
#include "dispatch/rows.h"
#include "dispatch/state.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::dispatch {

enum class Mode { Sync, Task, Lane, Job };

class SerialLane;  // dispatch/lane.h

// An answer a command wrote as JSON text itself: one whole JSON value in valid UTF-8, the
// text the value's `dump()` would give. The reply passes it on as it is, never reading it
// back; for answers of many megabytes, where building a value first would double the work
// and the memory.
struct JsonText {
    std::string text;
};

// Resolves or rejects the page's promise; exactly one of the calls is made, once.
class Reply {
public:
    virtual ~Reply() = default;
    // Records keep their field order, so answers are ordered JSON.
    virtual void resolve(ordered_json value) = 0;
    virtual void resolve_text(JsonText answer) = 0;
    virtual void reject(std::string text) = 0;
};

struct Invocation {
    std::string name;
    json args = json::object();
    std::string window_label = "main";
    std::shared_ptr<Reply> reply;
};

// What a handler gets: its arguments as its row read them, the calling window and the
// shared state.
struct CommandCall {
    ArgValues args;
    std::string window_label;
    State& state;
};

// The shared object of type T a command needs; fails with "state not managed for field
// `{field}` on command `{name}`" when start-up registered none.
template <typename T>
Result<std::shared_ptr<T>> managed_state(const CommandCall& call, std::string_view field) {
    auto object = call.state.get<T>();
    if (!object)
        return fail("state not managed for field `" + std::string(field) + "` on command `" + call.args.command() +
                    "`");
    return object;
}

using Handler = std::function<Result<ordered_json>(const CommandCall&)>;
using TextHandler = std::function<Result<JsonText>(const CommandCall&)>;

// One row of the command table: the name, how it runs, its arguments and its function; a
// row of Mode::Lane also names its lane. A row whose answer is written as JSON text has a
// `text_handler` instead of a `handler`:
//   {.name = "live_channels", .mode = Mode::Task, .args = {}, .text_handler = list}
struct Command {
    std::string_view name;  // a literal
    Mode mode;
    std::vector<Arg> args;
    Handler handler;
    SerialLane* lane = nullptr;
    TextHandler text_handler = nullptr;
};

// Runs one invocation: reads its arguments by the row (a malformed call is refused with the
// reader's text) and calls the function; a function that throws is answered with the
// exception's text. Returns false, without touching the reply, for a name that is no
// command; the caller then rejects with "Command {} not found".
bool invoke_handler(Invocation invocation);

// Reads the arguments by the row and runs the function on the calling thread, with the
// exception rule of `invoke_handler`. A row that answers JSON text has its text read back
// into a value here, for callers that want one (the bridge never does).
Result<ordered_json> call_command(const Command& command, const std::string& name, const json& args,
                                  const std::string& window_label);

// The text for an unknown command.
std::string command_not_found(std::string_view name);

// Finds a command by exact name (no allocation).
const Command* find_command(std::string_view name);

}  // namespace brivanta::dispatch
