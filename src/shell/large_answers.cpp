/*
 * Holds large texts in one process-wide queue under a mutex until they are fetched by path. Both
 * entry points drop expired entries first, then add or remove one; no timer runs, so expiry
 * happens only during these calls.
 */
#include "shell/large_answers.h"

#include <deque>
#include <mutex>

#include "core/uuid.h"

namespace brivanta::shell {

namespace {

constexpr auto kKeptFor = std::chrono::minutes(1);
constexpr size_t kMostKept = 4;

struct Kept {
    std::string path;
    std::string text;
    AnswerClock::time_point at;
};

struct Store {
    std::mutex mutex;
    std::deque<Kept> kept;  // oldest first
};

Store& store() {
    static Store s;
    return s;
}

// Drops the texts that expired; the caller holds the lock and frees `dropped` after it.
void drop_expired(std::deque<Kept>& kept, AnswerClock::time_point now, std::deque<Kept>& dropped) {
    // Entries are in time order, so the first unexpired one ends the scan; an age of exactly one
    // minute counts as expired.
    while (!kept.empty() && now - kept.front().at >= kKeptFor) {
        dropped.push_back(std::move(kept.front()));
        kept.pop_front();
    }
}

}  // namespace

std::string keep_large_answer(std::string text, AnswerClock::time_point now) {
    std::string path = std::string(kAnswerPathPrefix) + uuid_v4_simple();
    // Declared before the lock, so it is destroyed after the unlock and other threads don't wait
    // while large texts are freed.
    std::deque<Kept> dropped;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    drop_expired(s.kept, now, dropped);
    // With four kept, the oldest goes and the new text becomes the fourth.
    while (s.kept.size() >= kMostKept) {
        dropped.push_back(std::move(s.kept.front()));
        s.kept.pop_front();
    }
    s.kept.push_back({path, std::move(text), now});
    return path;
}

std::optional<std::string> take_large_answer(std::string_view path, AnswerClock::time_point now) {
    std::deque<Kept> dropped;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    drop_expired(s.kept, now, dropped);
    for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
        if (it->path != path) continue;
        std::string text = std::move(it->text);
        s.kept.erase(it);
        return text;
    }
    return std::nullopt;
}

}  // namespace brivanta::shell
