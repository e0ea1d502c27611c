#include "trackers/pending_login.h"

#include <atomic>
#include <limits>
#include <mutex>

namespace brivanta::trackers {

namespace {

struct Slot {
    std::mutex mutex;
    std::optional<PendingDeviceLogin> login;
};

Slot& slot() {
    static Slot s;
    return s;
}

std::atomic<LoginClockFn> clock_fn{nullptr};
std::atomic<uint64_t> login_counter{1};

uint64_t whole_seconds(LoginClock::duration d) {
    if (d <= LoginClock::duration::zero()) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// A half-second allowance keeps a page that polls exactly at the interval from being refused.
constexpr auto kPollSlack = std::chrono::milliseconds(500);
constexpr std::chrono::seconds kCentury{100LL * 365 * 24 * 3600};

}  // namespace

ordered_json to_json(const DeviceLoginDto& dto) {
    ordered_json o;
    o["provider"] = dto.provider;
    o["userCode"] = dto.user_code;
    o["verificationUrl"] = dto.verification_url;
    o["intervalSecs"] = dto.interval_secs;
    o["expiresIn"] = dto.expires_in;
    return o;
}

DeviceLoginDto device_login_dto(const PendingDeviceLogin& login, LoginClock::time_point now) {
    DeviceLoginDto dto;
    dto.provider = login.provider;
    dto.user_code = login.user_code;
    dto.verification_url = login.verification_url;
    int64_t interval = login.poll_interval.count();
    dto.interval_secs = interval < 1 ? 1 : static_cast<uint64_t>(interval);
    dto.expires_in = whole_seconds(login.expires_at - now);
    return dto;
}

LoginClock::time_point login_clock_now() {
    LoginClockFn fn = clock_fn.load();
    return fn ? fn() : LoginClock::now();
}

void set_login_clock(LoginClockFn now) { clock_fn.store(now); }

uint64_t next_login_id() { return login_counter.fetch_add(1); }

void store_pending_login(PendingDeviceLogin login) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    slot().login = std::move(login);
}

std::optional<DeviceLoginDto> pending_login_at(LoginClock::time_point now) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    auto& login = slot().login;
    if (!login) return std::nullopt;
    if (now >= login->expires_at) {
        login.reset();
        return std::nullopt;
    }
    return device_login_dto(*login, now);
}

void cancel_pending_login() {
    std::lock_guard<std::mutex> lock(slot().mutex);
    slot().login.reset();
}

PollTicket begin_device_poll(LoginClock::time_point now) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    auto& login = slot().login;
    PollTicket ticket;
    if (!login) return ticket;
    if (now >= login->expires_at) {
        login.reset();
        ticket.kind = PollTicket::Kind::Expired;
        return ticket;
    }
    if (login->poll_in_flight) {
        ticket.kind = PollTicket::Kind::Wait;
        return ticket;
    }
    if (login->last_poll) {
        auto since = now > *login->last_poll ? now - *login->last_poll : LoginClock::duration::zero();
        // An interval grown past a century (by endless slow-downs) is compared as such, not
        // converted to clock ticks, which would overflow.
        bool too_soon = login->poll_interval >= kCentury ||
                        since + kPollSlack < std::chrono::duration_cast<LoginClock::duration>(login->poll_interval);
        if (too_soon) {
            ticket.kind = PollTicket::Kind::Wait;
            return ticket;
        }
    }
    login->poll_in_flight = true;
    ticket.kind = PollTicket::Kind::Go;
    ticket.provider = login->provider;
    ticket.device_code = login->device_code;
    ticket.login_id = login->login_id;
    ticket.owner = login->owner;
    return ticket;
}

void finish_device_poll(uint64_t login_id, bool slow_down, LoginClock::time_point now) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    auto& login = slot().login;
    if (!login || login->login_id != login_id) return;
    login->poll_in_flight = false;
    login->last_poll = now;
    if (slow_down) {
        constexpr int64_t kMax = std::numeric_limits<std::chrono::seconds::rep>::max();
        int64_t interval = login->poll_interval.count();
        login->poll_interval = std::chrono::seconds(interval > kMax - 5 ? kMax : interval + 5);
    }
}

void forget_device_login(uint64_t login_id) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    if (slot().login && slot().login->login_id == login_id) slot().login.reset();
}

std::optional<PendingDeviceLogin> pending_login_snapshot() {
    std::lock_guard<std::mutex> lock(slot().mutex);
    return slot().login;
}

}  // namespace brivanta::trackers
