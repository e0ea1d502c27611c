// The bridge between the page and native code. The page posts {cmd, args} through the
// injected script; shell operations ("plugin:…") are answered here under the permission
// table, every other name goes to the command dispatcher. Native events reach the page's
// registered listeners. Only the app's own origin in a known window is answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"
#include "dispatch/dispatcher.h"
#include "core/json.h"

namespace brivanta::shell {

// True when a page at `uri` may use the bridge: the app origin "brivanta://app".
bool bridge_origin_allowed(std::string_view uri);

// True when the web view may load `uri`: the app origin and about:blank only.
bool navigation_allowed(std::string_view uri);

// What answering a shell operation needs from the window it came from.
class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual bool is_fullscreen() = 0;
    virtual void set_fullscreen(bool on) = 0;
};

// Routes one bridge call from window `label` at page `uri`. Shell operations answer at once
// through `reply`; commands go to the dispatcher. Calls from another origin or an unknown
// window are rejected.
void route_bridge_call(const shell::PermissionTable& permissions, std::string_view label,
                       std::string_view uri, std::string cmd, json args,
                       std::shared_ptr<dispatch::Reply> reply, WindowOps& window);

// The JS expression that delivers `event` to the listeners registered for it, or nothing
// when none listens.
std::optional<std::string> event_delivery_script(const std::string& event, const ordered_json& payload);

// Forgets every listener (the page was reloaded or left).
void clear_event_listeners();

}  // namespace brivanta::shell
