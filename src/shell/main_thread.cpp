/*
 * Moves a callable to the heap and hands it to GLib's default main context for one run.
 */
#include "shell/main_thread.h"

#include <glib.h>

namespace brivanta::shell {

void run_on_main_thread(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    // On the thread that owns the context, `work` runs before this call returns.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace brivanta::shell
