// A command reply for tests: records the answer of a call (its value or its error text),
// counts how often it was answered, and lets the test wait for the answer of a task command.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dispatch/dispatcher.h"
#include "core/json.h"

namespace brivanta::testing {

class CapturedReply final : public dispatch::Reply {
public:
    void resolve(ordered_json value) override;
    // Keeps the text as it came (`text`) and its value read from it (`value`).
    void resolve_text(dispatch::JsonText answer) override;
    void reject(std::string text) override;

    // Waits until the call was answered.
    void wait();
    // The same with a limit; false when no answer came within it.
    bool wait_for(std::chrono::milliseconds limit);
    // How many times the call was answered (a command answers once).
    int answers() const;

    // The last answer; read them after `wait`.
    std::optional<ordered_json> value;
    std::optional<std::string> error;
    // The answer's text, when the command wrote it as JSON text.
    std::optional<std::string> text;

private:
    void finish(std::optional<ordered_json> v, std::optional<std::string> e, std::optional<std::string> t = std::nullopt);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int answers_ = 0;
};

// Runs one command through the dispatcher, as the bridge does from the main window, and waits
// for its answer; a name that is no command fails the calling test.
std::shared_ptr<CapturedReply> invoke_and_wait(const std::string& name, json args);

}  // namespace brivanta::testing
