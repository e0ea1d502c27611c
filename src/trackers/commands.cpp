#include "trackers/commands.h"

#include "dispatch/args.h"
#include "dispatch/rows.h"
#include "cloud/client.h"
#include "cloud/session.h"
#include "trackers/activation.h"
#include "trackers/connection_rows.h"
#include "trackers/pending_login.h"
#include "trackers/sign_in.h"
#include "trackers/sync_task.h"

namespace brivanta::trackers {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

Result<std::shared_ptr<cloud::CloudClient>> cloud_of(const CommandCall& call) {
    return dispatch::managed_state<cloud::CloudClient>(call, "cloud");
}

Result<ordered_json> connect_start_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    const std::string& provider = call.args.text("provider");
    BRV_TRY(DeviceLoginDto dto, metadata_connect_start(*cloud, provider));
    return to_json(dto);
}

Result<ordered_json> connect_pending_command(const CommandCall&) {
    // A sign-in started for another session (its session was dropped and another account or
    // profile came in without a sign-out) is not offered to this one: its approval would save
    // nothing here.
    if (auto started = pending_login_snapshot(); started && started->owner != cloud::session_owner()) {
        forget_device_login(started->login_id);
        return ordered_json(nullptr);
    }
    auto pending = pending_login_at(login_clock_now());
    if (!pending) return ordered_json(nullptr);
    return to_json(*pending);
}

Result<ordered_json> connect_cancel_command(const CommandCall&) {
    cancel_pending_login();
    return ordered_json(nullptr);
}

Result<ordered_json> connect_poll_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(DeviceLoginPollDto dto, metadata_connect_poll(*cloud));
    return to_json(dto);
}

Result<ordered_json> set_active_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    int64_t id = call.args.integer("id");
    bool active = call.args.boolean("active");
    BRV_TRY(auto rows, metadata_set_active(*cloud, id, active));
    return to_json(rows);
}

Result<ordered_json> delete_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    int64_t id = call.args.integer("id");
    BRV_TRY(auto rows, metadata_delete(*cloud, id));
    return to_json(rows);
}

Result<ordered_json> sync_kick_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    return tracker_sync_kick(*cloud);
}

}  // namespace

void add_tracker_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"metadata_connect_cancel", Mode::Sync, {}, connect_cancel_command});
    table.push_back({"metadata_connect_pending", Mode::Sync, {}, connect_pending_command});
    table.push_back({"metadata_connect_poll", Mode::Task, {}, connect_poll_command});
    table.push_back({"metadata_connect_start", Mode::Task, {arg::text("provider")}, connect_start_command});
    table.push_back({"metadata_delete", Mode::Task, {arg::integer("id")}, delete_command});
    table.push_back({"metadata_set_active", Mode::Task, {arg::integer("id"), arg::boolean("active")},
                     set_active_command});
    table.push_back({"tracker_sync_kick", Mode::Task, {}, sync_kick_command});
}

}  // namespace brivanta::trackers
