// The application configuration the shell is built from: identity, the one window, the page's
// security policy, plugin settings (deep-link scheme, the updater's key) and the permissions.
#pragma once

#include "shell/config.h"

namespace brivanta::app {

// Assembles the configuration. Every value is a build-time constant.
shell::AppConfig build_context();

}  // namespace brivanta::app
