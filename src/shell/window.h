// The desktop shell: one GTK 3 window holding one WebKitGTK web view that shows the page
// from the embedded table through the "brivanta" URI scheme (brivanta://app/...).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/config.h"

typedef struct _GtkWidget GtkWidget;

namespace brivanta::shell {

struct ShellOptions {
    shell::AppConfig config;
    // Started by WebKitWebDriver: accept its automation session and hand it our web view.
    bool automation = false;
    // The driver's inspector address (WEBKIT_INSPECTOR_SERVER as the driver set it). It is in
    // the environment only while the web context is made, which is when WebKit reads it, so
    // no child process and no later code sees it.
    std::optional<std::string> automation_channel;
    // Runs once on the event-loop thread after the window exists.
    std::function<void()> setup_hook;
    // Runs once, on the first exit request or exit.
    std::function<void()> exit_callback;
};

// Runs the event loop until the program ends; returns the exit status.
int run_shell(ShellOptions options);

// The main window, or nullptr before it exists (event-loop thread only).
GtkWidget* main_window();

// Ends the event loop with `status` after the exit callback.
void request_exit(int status);

}  // namespace brivanta::shell
