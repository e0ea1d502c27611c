// The one tracker sign-in under way (Trakt device code or Simkl PIN), kept in memory only,
// behind one process-wide mutex; and its form for the page (`DeviceLoginDto`).
//
// A login id from a process-wide counter tells one sign-in from the next, so that a poll that
// ends after another sign-in replaced the one it started with leaves the new one alone. The
// device code never leaves this module except to the poll that sends it back to the tracker.
// Times are read from a monotonic clock that tests may replace.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cloud/session.h"
#include "core/json.h"

namespace brivanta::trackers {

using LoginClock = std::chrono::steady_clock;

struct PendingDeviceLogin {
    std::string provider;  // "trakt" or "simkl"
    std::string device_code;
    std::string user_code;
    std::string verification_url;
    std::chrono::seconds poll_interval{5};
    LoginClock::time_point expires_at;
    std::optional<LoginClock::time_point> last_poll;
    uint64_t login_id = 0;
    bool poll_in_flight = false;
    // The account and profile that started the sign-in: its tokens are saved only for them.
    std::optional<cloud::SessionOwner> owner;
};

struct DeviceLoginDto {
    std::string provider;
    std::string user_code;
    std::string verification_url;
    uint64_t interval_secs = 0;
    uint64_t expires_in = 0;
};

// {"provider", "userCode", "verificationUrl", "intervalSecs", "expiresIn"} in this order.
ordered_json to_json(const DeviceLoginDto& dto);

// The page's form of a sign-in at `now`: the interval in whole seconds (at least 1) and the
// whole seconds left (0 when past).
DeviceLoginDto device_login_dto(const PendingDeviceLogin& login, LoginClock::time_point now);

// The clock the sign-in commands read (steady_clock unless a test replaced it).
LoginClock::time_point login_clock_now();
using LoginClockFn = LoginClock::time_point (*)();
void set_login_clock(LoginClockFn now);  // nullptr restores the steady clock

// The next login id (1, 2, …; never reset).
uint64_t next_login_id();

// Replaces whatever the slot holds.
void store_pending_login(PendingDeviceLogin login);

// What `metadata_connect_pending` answers: none when nothing is pending; an expired sign-in is
// dropped and gives none.
std::optional<DeviceLoginDto> pending_login_at(LoginClock::time_point now);

// Empties the slot, whatever it holds: a cancel, and a sign-out or profile choice, after which
// the sign-in no longer belongs to the session the program serves.
void cancel_pending_login();

// What a poll may do at `now`, decided under the slot's mutex.
struct PollTicket {
    enum class Kind { Idle, Expired, Wait, Go } kind = Kind::Idle;
    // For Go: what the network poll needs (the in-flight flag is then set).
    std::string provider;
    std::string device_code;
    uint64_t login_id = 0;
    std::optional<cloud::SessionOwner> owner;
};
PollTicket begin_device_poll(LoginClock::time_point now);

// The end of a network poll for `login_id` (only when the slot still holds it): the in-flight
// flag cleared, the last poll stamped at `now`, and with `slow_down` the interval 5 s longer.
void finish_device_poll(uint64_t login_id, bool slow_down, LoginClock::time_point now);
// Empties the slot when it holds `login_id`.
void forget_device_login(uint64_t login_id);

// A copy of the slot (tests and diagnostics; the caller must not show the device code).
std::optional<PendingDeviceLogin> pending_login_snapshot();

}  // namespace brivanta::trackers
