// Answers too large for a script message's reply. A reply's text becomes a script string in
// this process and is copied across to the page as a whole (about 20 ms a megabyte, and memory
// held until this process's script heap is collected); a response on the page scheme streams
// the same bytes. So the bridge keeps the text of a large answer under a path of its own on
// the page scheme, replies with that path, and the bridge script fetches it: the page gets the
// same answer. Each text is taken once; texts not fetched within a minute, and any beyond the
// newest four, are dropped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::shell {

// The path prefix of kept answers on the page scheme.
inline constexpr std::string_view kAnswerPathPrefix = "/__answer/";

using AnswerClock = std::chrono::steady_clock;

// Keeps `text` and answers the path it is fetched from: the prefix and a random id.
std::string keep_large_answer(std::string text, AnswerClock::time_point now = AnswerClock::now());

// The text kept under `path`, removed from the store; none for a path that is unknown, was
// taken already or has expired.
std::optional<std::string> take_large_answer(std::string_view path, AnswerClock::time_point now = AnswerClock::now());

}  // namespace brivanta::shell
