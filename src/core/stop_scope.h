// The stop token of the work running on a thread. A pool that runs a job installs the job's
// token for the job's length (`StopScope`); every transfer (net/http_client) and every wait
// (`pause_unless_stopped`) made inside the job then ends early once the job is asked to stop,
// without each routine between the pool and the transfer passing the token on. A thread with
// no scope has a token that never stops.
#pragma once

#include <chrono>
#include <stop_token>
#include <string_view>

#include "core/result.h"

namespace brivanta {

// The error text of work that ended because it was asked to stop.
inline constexpr std::string_view kStoppedText = "Stopped before it finished";
inline Error stopped_error() { return fail(ErrorKind::Cancelled, std::string(kStoppedText)); }

std::stop_token current_stop_token();
bool stop_requested();

// Installs `token` as the calling thread's current one until the scope ends.
class StopScope {
public:
    explicit StopScope(std::stop_token token);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    std::stop_token previous_;
};

// Waits for `length`, or less when the current work is asked to stop first; false when it was.
bool pause_unless_stopped(std::chrono::milliseconds length);

}  // namespace brivanta
