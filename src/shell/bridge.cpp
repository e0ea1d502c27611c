/*
 * Carries calls from the page to native code and events back to it. A call passes the origin check
 * first; names starting with "plugin:" then need the permission table and are answered here, and
 * other names are handed to the dispatcher. Listening stores an event name with the page's
 * callback number in a process-wide list guarded by one mutex. event_delivery_script later reads
 * that list to build the script that calls those callbacks, and clearing the list ends delivery
 * until the page listens again.
 */
#include "shell/bridge.h"

#include <mutex>
#include <vector>

#include "shell/deep_link.h"
#include "dispatch/events.h"
#include "shell/opener.h"

namespace brivanta::shell {

static constexpr std::string_view kAppOrigin = "brivanta://app";

static bool on_app_origin(std::string_view uri) {
    if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
    std::string_view rest = uri.substr(kAppOrigin.size());
    return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

bool bridge_origin_allowed(std::string_view uri) { return on_app_origin(uri); }

// about:blank may be loaded but gets no bridge, because bridge_origin_allowed does not accept it.
bool navigation_allowed(std::string_view uri) { return on_app_origin(uri) || uri == "about:blank"; }

namespace {

// One registration: event_id is the number unlisten takes, handler the callback id the page's
// script looks up on delivery. The same event and handler may be registered twice and are then
// delivered twice.
struct Listener {
    int64_t event_id;
    std::string event;
    int64_t handler;
};

// Guards both the listener list and the counter in next_event_id; hold it around any use of
// either.
std::mutex& listener_mutex() {
    static std::mutex m;
    return m;
}
std::vector<Listener>& listeners() {
    static std::vector<Listener> list;
    return list;
}
// Takes no lock itself, so the caller must hold listener_mutex. Ids start at 1 and go on after
// clear_event_listeners, so a late unlisten from an earlier page cannot remove a newer listener.
int64_t next_event_id() {
    static int64_t next = 0;
    return ++next;
}

// Event names the page may use: letters, digits and "-/:_".
bool valid_event_name(const std::string& name) {
    // The cast to unsigned char is needed because isalnum is undefined for negative values, which
    // bytes above 0x7f become where char is signed.
    if (name.empty()) return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_'))
            return false;
    return true;
}

// Answers one "plugin:" operation. The permission check is the caller's task and must come first,
// since nothing here knows which window is calling. Arguments are tested for presence and type
// before use, because get on a wrong type throws.
Result<ordered_json> shell_operation(const std::string& cmd, const json& args, WindowOps& window) {
    // Gives none for a missing key, a wrong type or arguments that are not an object, so the
    // callers need just one test.
    auto text_arg = [&](const char* key) -> std::optional<std::string> {
        if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
        return std::nullopt;
    };
    if (cmd == "plugin:event|listen") {
        auto event = text_arg("event");
        if (!event || !valid_event_name(*event)) return fail("invalid event name");
        if (!args.contains("handler") || !args["handler"].is_number_integer()) return fail("invalid handler");
        // Held across taking the id and storing the listener, so ids in the list stay in rising
        // order even when threads register at once.
        std::lock_guard<std::mutex> g(listener_mutex());
        int64_t id = next_event_id();
        listeners().push_back({id, *event, args["handler"].get<int64_t>()});
        return ordered_json(id);
    }
    if (cmd == "plugin:event|unlisten") {
        if (!args.contains("eventId") || !args["eventId"].is_number_integer()) return fail("invalid eventId");
        int64_t id = args["eventId"].get<int64_t>();
        std::lock_guard<std::mutex> g(listener_mutex());
        // An unknown or already removed id erases nothing and still answers null, so unlistening
        // twice is harmless.
        std::erase_if(listeners(), [id](const Listener& l) { return l.event_id == id; });
        return ordered_json(nullptr);
    }
    if (cmd == "plugin:event|emit" || cmd == "plugin:event|emit_to") {
        auto event = text_arg("event");
        if (!event || !valid_event_name(*event)) return fail("invalid event name");
        // value() throws on anything but an object; the event test above has already proved args
        // to be one. A missing payload is sent as null. listener_mutex is not held here, as
        // event_delivery_script locks it too and std::mutex cannot be locked twice by one thread.
        dispatch::emit_event(*event, ordered_json(args.value("payload", json(nullptr))));
        return ordered_json(nullptr);
    }
    if (cmd == "plugin:deep-link|get_current") {
        auto link = current_deep_link();
        return value_or_null(link);
    }
    if (cmd == "plugin:window|is_fullscreen") return ordered_json(window.is_fullscreen());
    if (cmd == "plugin:window|set_fullscreen") {
        if (!args.contains("value") || !args["value"].is_boolean()) return fail("invalid value");
        window.set_fullscreen(args["value"].get<bool>());
        return ordered_json(nullptr);
    }
    if (cmd == "plugin:opener|open_url") {
        auto url = text_arg("url");
        if (!url) return fail("invalid url");
        auto opened = open_url(*url);
        if (!opened) return fail(opened.error());
        return ordered_json(nullptr);
    }
    // Reached by a name the permission table allows but no branch above handles.
    return fail(cmd + " not allowed");
}

}  // namespace

void route_bridge_call(const shell::PermissionTable& permissions, std::string_view label,
                       std::string_view uri, std::string cmd, json args,
                       std::shared_ptr<dispatch::Reply> reply, WindowOps& window) {
    // Comes before everything else, so a page from another origin learns nothing about which
    // operations or commands exist.
    if (!bridge_origin_allowed(uri)) {
        reply->reject("Origin not allowed");
        return;
    }
    if (cmd.rfind("plugin:", 0) == 0) {
        if (!permissions.allows(label, cmd)) {
            reply->reject(cmd + " not allowed on window " + std::string(label));
            return;
        }
        auto answer = shell_operation(cmd, args, window);
        if (answer) reply->resolve(std::move(*answer));
        else reply->reject(answer.error());
        return;
    }
    // Copied because cmd is moved into the invocation, yet the name is still needed for the error.
    // reply is copied into it for the same reason.
    std::string name = cmd;
    dispatch::Invocation inv{std::move(cmd), std::move(args), std::string(label), reply};
    if (!dispatch::invoke_handler(std::move(inv))) reply->reject(dispatch::command_not_found(name));
}

std::optional<std::string> event_delivery_script(const std::string& event, const ordered_json& payload) {
    // Becomes a list of [event id, callback id] pairs in order of registration. With listeners (1,
    // "a", 7), (2, "b", 8) and (3, "a", 9), event "a" gives [[1,7],[3,9]].
    json pairs = json::array();
    {
        // The inner block ends the lock before the payload is dumped, so a large payload does not
        // hold up threads that register listeners.
        std::lock_guard<std::mutex> g(listener_mutex());
        for (const auto& l : listeners())
            if (l.event == event) pairs.push_back({l.event_id, l.handler});
    }
    // Leaves before the payload is turned into text, so an event nobody listens to costs just the
    // list scan.
    if (pairs.empty()) return std::nullopt;
    // JSON is valid JS; dump with ASCII escapes so U+2028/2029 cannot break the expression.
    return "window.__BRIVANTA__&&window.__BRIVANTA__.__dispatch(" + pairs.dump() + "," +
           json(event).dump(-1, ' ', true, json::error_handler_t::replace) + "," + payload.dump(-1, ' ', true, json::error_handler_t::replace) + ")";
}

void clear_event_listeners() {
    std::lock_guard<std::mutex> g(listener_mutex());
    listeners().clear();
}

}  // namespace brivanta::shell
