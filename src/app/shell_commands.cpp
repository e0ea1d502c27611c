#include "app/shell_commands.h"

#include <chrono>

namespace brivanta::app {

ordered_json ping_answer(int64_t unix_ms, const std::optional<std::string>& echo) {
    ordered_json answer;
    answer["ok"] = true;
    answer["serverTsMs"] = static_cast<uint64_t>(unix_ms > 0 ? unix_ms : 0);
    answer["echo"] = echo ? json(*echo) : json(nullptr);
    return answer;
}

static Result<ordered_json> ping(const CommandCall& call) {
    BRV_TRY(auto echo, call.args.opt_text("echo"));
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return ping_answer(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), echo);
}

void add_shell_commands(CommandTable& table) {
    table.push_back({"ping", Mode::Sync, ping});
}

}  // namespace brivanta::app
