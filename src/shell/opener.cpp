/*
 * Checks a URL against the default permission table, then passes it to GIO and turns a launch
 * error into a failure text.
 */
#include "shell/opener.h"

#include <gio/gio.h>

#include "shell/config.h"

namespace brivanta::shell {

Status open_url(const std::string& url) {
    static const shell::PermissionTable permissions = default_permissions();
    if (!permissions.opener_allows(url)) return fail("Not allowed to open url " + url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        // Copies the message before the error that owns it is freed.
        std::string text = error ? error->message : "cannot open the link";
        if (error) g_error_free(error);
        return fail(text);
    }
    return {};
}

}  // namespace brivanta::shell
