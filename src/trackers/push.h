// Sending the signed-in profile's queued tracker actions to its tracker connection, oldest
// first, one at a time; each delivered action leaves the queue. One push runs at a time in the
// process (a start while one runs does nothing; the running one restarts itself when actions
// came in meanwhile). A push stops as soon as the sync guard's generation moves on.
//
// Refusals: Trakt's 409 (already done) counts as delivered; a 404 or 422 (a title the tracker
// does not know) counts as delivered once the same action has been refused three times in
// this run of the program. A push that ends on an error does not restart itself: the action
// stays first and is tried again by the next queued action or the next sync.
#pragma once

#include <functional>
#include <string>

#include "cloud/client.h"
#include "core/result.h"
#include "library/tracker_action.h"

namespace brivanta::trackers {

inline constexpr int kMaxRefusals = 3;

// How the push task is started; the default runs it on the runtime's task pool. Answers the
// starter it replaced.
using TaskSpawner = std::function<void(std::function<void()>)>;
TaskSpawner set_push_spawner(TaskSpawner spawner);

// Starts `push_tracker_actions` as a task of its own.
void start_push_task(const cloud::CloudClient& cloud);

// The push run itself (awaited inside the sync run).
void push_tracker_actions(const cloud::CloudClient& cloud);

// A refusal that sending again would not change: Trakt's 404, 409 or 422.
bool is_lasting_refusal(const std::string& text);
// Whether the error `text` of delivering `action` counts as delivered, by the refusal rules
// above (each 404 or 422 is counted towards the three).
bool refusal_counts_as_delivered(const std::string& text, const library::PendingAction& action);

// Delivers one action; nothing when it counts as delivered, else the request's error text.
Status push_tracker_action(const cloud::CloudClient& cloud, const std::string& provider, const std::string& client_id,
                           const std::string& access_token, const library::PendingAction& action);

}  // namespace brivanta::trackers
