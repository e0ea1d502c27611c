#include "app/dispatcher.h"

#include <unordered_map>

#include "app/commands.h"
#include "app/runtime.h"

namespace brivanta::app {

State& shared_state() {
    static State state;
    return state;
}

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

const Command* find_command(std::string_view name) {
    static const std::unordered_map<std::string_view, const Command*> index = [] {
        std::unordered_map<std::string_view, const Command*> map;
        for (const Command& c : command_table()) map.emplace(c.name, &c);
        return map;
    }();
    if (name.size() < 4 || name.size() > 30) return nullptr;
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

static void run_command(const Command& command, Invocation& inv) {
    CommandCall call{Args(inv.name, inv.args), inv.window_label, shared_state()};
    Result<ordered_json> answer = command.handler(call);
    if (answer.ok())
        inv.reply->resolve(std::move(*answer));
    else
        inv.reply->reject(answer.error());
}

bool invoke_handler(Invocation invocation) {
    const Command* command = find_command(invocation.name);
    if (!command) return false;
    if (command->mode == Mode::Sync) {
        run_command(*command, invocation);
        return true;
    }
    auto moved = std::make_shared<Invocation>(std::move(invocation));
    spawn_task([command, moved] { run_command(*command, *moved); });
    return true;
}

}  // namespace brivanta::app
