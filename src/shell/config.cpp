/*
 * Decides what the shell's own operations may do, by looking names up in three lists: windows,
 * operations and URL schemes. default_permissions fills the lists, and the two checks only read
 * them, so an empty table allows nothing.
 */
#include "shell/config.h"

#include <algorithm>

#include "core/text.h"

namespace brivanta::shell {

// The two lists are independent: every listed window may run every listed operation. Both
// comparisons are exact and case-sensitive.
bool PermissionTable::allows(std::string_view window_label, std::string_view operation) const {
    auto has = [](const std::vector<std::string>& list, std::string_view v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    return has(window_labels, window_label) && has(operations, operation);
}

bool PermissionTable::opener_allows(std::string_view url) const {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme = ascii_lower(url.substr(0, colon));
    if (std::find(opener_schemes.begin(), opener_schemes.end(), scheme) == opener_schemes.end())
        return false;
    // "http://*" and "https://*" need the two slashes; "mailto:*" and "tel:*" do not.
    if (scheme == "http" || scheme == "https") return url.substr(colon + 1).rfind("//", 0) == 0;
    return true;
}

PermissionTable default_permissions() {
    PermissionTable permissions;
    permissions.window_labels = {"main", "player"};
    // These names must match the ones shell_operation compares against, letter for letter. An
    // operation missing here is rejected before it gets there, so a new one needs an entry in both
    // places.
    permissions.operations = {
        "plugin:event|listen",         "plugin:event|unlisten",     "plugin:event|emit",
        "plugin:event|emit_to",        "plugin:deep-link|get_current",
        "plugin:window|is_fullscreen", "plugin:window|set_fullscreen",
        "plugin:opener|open_url",
    };
    permissions.opener_schemes = {"mailto", "tel", "http", "https"};
    return permissions;
}

}  // namespace brivanta::shell
