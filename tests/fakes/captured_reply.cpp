/*
 * Keeps the latest answer of a command behind one mutex and wakes the threads waiting for it.
 * `resolve`, `resolve_text` and `reject` all end in `finish`. The waits check the `answers_`
 * counter, so a wait that starts after the answer came returns at once.
 */
#include "fakes/captured_reply.h"

#include <gtest/gtest.h>

namespace brivanta::testing {

void CapturedReply::resolve(ordered_json value) { finish(std::move(value), std::nullopt); }

void CapturedReply::resolve_text(dispatch::JsonText answer) {
    // Parsed before the text is moved away below. Malformed JSON throws here, before `finish`, so
    // nothing is counted.
    ordered_json read = ordered_json::parse(answer.text);
    finish(std::move(read), std::nullopt, std::move(answer.text));
}

void CapturedReply::reject(std::string text) { finish(std::nullopt, std::move(text)); }

void CapturedReply::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return answers_ > 0; });
}

bool CapturedReply::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return answers_ > 0; });
}

int CapturedReply::answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

void CapturedReply::finish(std::optional<ordered_json> v, std::optional<std::string> e, std::optional<std::string> t) {
    std::lock_guard<std::mutex> lock(mutex_);
    value = std::move(v);
    error = std::move(e);
    text = std::move(t);
    ++answers_;
    cv_.notify_all();
}

std::shared_ptr<CapturedReply> invoke_and_wait(const std::string& name, json args) {
    auto reply = std::make_shared<CapturedReply>();
    EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply})) << name;
    reply->wait();
    return reply;
}

}  // namespace brivanta::testing
