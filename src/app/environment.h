// Start-up's clean-up of the web-view environment: debugging switches are dropped from
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS and the WebKit inspector servers are unset, so
// nothing outside the program can attach a debugger to its page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brivanta::app {

// The switches of `value` to keep, unchanged and in order: white-space separated switches
// whose ASCII-lower-cased form starts with "--remote-debugging-port",
// "--remote-debugging-pipe" or "--auto-open-devtools-for-tabs" are dropped.
std::vector<std::string> filter_webview2_args(std::string_view value);

// Rewrites the variable when the filtered value differs, then removes
// WEBKIT_INSPECTOR_SERVER and WEBKIT_INSPECTOR_HTTP_SERVER, whether or not they are set. For
// a start of an automation session (`--automation`, made by WebKitWebDriver) the value of
// WEBKIT_INSPECTOR_SERVER, the channel the driver set up to reach the web view, is answered
// before it goes, so the shell can hand it to WebKit alone while it makes its web context.
Result<std::optional<std::string>> clean_webview_environment(bool automation = false);

// Without a graphics processor (`gpu` false), WebKit's GPU painting runs on the software GL
// rasteriser: no faster than its CPU painting, and about 40 MB more in the web process. Such
// a machine gets CPU painting (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) for the web processes the
// program starts; a value the user set is kept.
void choose_page_painting(bool gpu);

}  // namespace brivanta::app
