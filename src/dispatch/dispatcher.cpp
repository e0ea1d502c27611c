/*
 * Finds a command by name, runs its handler and delivers the answer. set_command_table publishes
 * an index that find_command reads without a lock; invoke_handler then runs the command at once or
 * hands it to a lane, a job or a task, according to the row's mode. Handlers run inside
 * guarded_call, which reads the arguments first and turns exceptions into error results. The table
 * must be installed before the first lookup, and every handler receives the same shared State.
 */
#include "dispatch/dispatcher.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dispatch/commands.h"
#include "dispatch/lane.h"
#include "dispatch/runtime.h"

namespace brivanta::dispatch {

// Built on the first call, which the language makes safe between threads; the handlers guard their
// own use of it.
State& shared_state() {
    static State state;
    return state;
}

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

namespace {
using CommandIndex = std::unordered_map<std::string_view, const Command*>;
// Null until a table is installed, and find_command then reports every name as unknown.
std::atomic<const CommandIndex*> g_index{nullptr};
}  // namespace

void set_command_table(const CommandTable& table) {
    // The table lives for the whole process; every index built is kept to the end (held by a
    // list that is never destroyed), so a lookup racing a late replacement (tests) still reads
    // a whole index.
    static std::mutex kept_mutex;
    static auto* kept = new std::vector<std::unique_ptr<const CommandIndex>>;
    auto index = std::make_unique<CommandIndex>();
    // emplace does not overwrite, so when two rows share a name the first one is kept.
    for (const Command& c : table) index->emplace(c.name, &c);
    std::lock_guard<std::mutex> lock(kept_mutex);
    // The release store pairs with the acquire load in find_command: a reader that sees the
    // pointer also sees the filled index.
    g_index.store(index.get(), std::memory_order_release);
    kept->push_back(std::move(index));
}

const Command* find_command(std::string_view name) {
    const CommandIndex* index = g_index.load(std::memory_order_acquire);
    // Names outside 4 to 30 characters are turned away before hashing. A command registered with a
    // shorter or longer name would never be found, so these limits must follow the table.
    if (!index || name.size() < 4 || name.size() > 30) return nullptr;
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second;
}

namespace {

// Reads the arguments by the row and calls `function` with them; a throw becomes its text.
template <typename Answer, typename Function>
Result<Answer> guarded_call(const Command& command, const std::string& name, const json& args,
                            const std::string& window_label, const Function& function) {
    // Argument reading sits inside the try as well, so a throw there also becomes an error result.
    try {
        BRV_TRY(ArgValues values, ArgValues::read(name, command.args, args));
        CommandCall call{std::move(values), window_label, shared_state()};
        return function(call);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("command `" + name + "` failed");
    }
}

}  // namespace

// Gives callers parsed JSON whichever kind of handler the row has; the text of a text_handler is
// parsed here.
Result<ordered_json> call_command(const Command& command, const std::string& name, const json& args,
                                  const std::string& window_label) {
    if (!command.text_handler) return guarded_call<ordered_json>(command, name, args, window_label, command.handler);
    BRV_TRY(JsonText answer, guarded_call<JsonText>(command, name, args, window_label, command.text_handler));
    return ordered_json::parse(answer.text);
}

static void run_command(const Command& command, Invocation& inv) {
    // Text answers go to the reply as they are, which spares parsing and writing them again. That
    // is why this branch does not use call_command.
    if (command.text_handler) {
        Result<JsonText> answer = guarded_call<JsonText>(command, inv.name, inv.args, inv.window_label, command.text_handler);
        if (answer.ok()) inv.reply->resolve_text(std::move(*answer));
        else inv.reply->reject(answer.error());
        return;
    }
    Result<ordered_json> answer = call_command(command, inv.name, inv.args, inv.window_label);
    if (answer.ok())
        inv.reply->resolve(std::move(*answer));
    else
        inv.reply->reject(answer.error());
}

// False means the name is unknown and the reply was not touched, so the caller still has to
// answer. True means the call was taken on; outside Sync mode it may not have finished yet.
bool invoke_handler(Invocation invocation) {
    const Command* command = find_command(invocation.name);
    if (!command) return false;
    if (command->mode == Mode::Sync) {
        run_command(*command, invocation);
        return true;
    }
    // Shared ownership keeps the lambda copyable and the invocation alive until the job has run.
    // The command is held as a plain pointer into the table.
    auto moved = std::make_shared<Invocation>(std::move(invocation));
    auto job = [command, moved] { run_command(*command, *moved); };
    // A Lane row without a lane falls through to spawn_task.
    if (command->mode == Mode::Lane && command->lane) command->lane->post(std::move(job));
    else if (command->mode == Mode::Job) (void)spawn_job(std::move(job));  // refused only while the program ends
    else spawn_task(std::move(job));
    return true;
}

}  // namespace brivanta::dispatch
