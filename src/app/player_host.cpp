// Xlib defines `Status` as a macro; its headers come first and the name is freed after them.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

#include "app/player_host.h"

#include <chrono>
#include <future>
#include <memory>

#include "player/mpv/mpv_process.h"
#include "shell/main_thread.h"
#include "shell/window.h"

namespace brivanta::app {

namespace {

Result<player::HostWindow> find_on_main_thread() {
    GtkWidget* widget = shell::main_window();
    if (!widget) return fail("main window not found");
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window && !GDK_IS_X11_WINDOW(window)) player::note_display_without_x11();
    if (!window || !GDK_IS_X11_WINDOW(window)) return fail("the main window is not an X11 window");
    player::HostWindow h;
    h.xid = gdk_x11_window_get_xid(window);
    h.scale = gtk_widget_get_scale_factor(widget);
    h.display_name = gdk_display_get_name(gdk_window_get_display(window));
    return h;
}

// How long the player's lane waits for the event-loop thread to look the window up; bounded,
// so that a loop that has stopped turning (the exit) cannot hold the lane for ever.
constexpr auto kLookupLimit = std::chrono::seconds(2);

}  // namespace

player::SurfaceHost gtk_surface_host() {
    player::SurfaceHost host;
    host.find = []() -> Result<player::HostWindow> {
        if (g_main_context_is_owner(g_main_context_default())) return find_on_main_thread();
        auto found = std::make_shared<std::promise<Result<player::HostWindow>>>();
        auto answer = found->get_future();
        shell::run_on_main_thread([found] { found->set_value(find_on_main_thread()); });
        if (answer.wait_for(kLookupLimit) != std::future_status::ready) return fail("main window not found");
        return answer.get();
    };
    host.redraw = [] {
        shell::run_on_main_thread([] {
            if (GtkWidget* w = shell::main_window()) gtk_widget_queue_draw(w);
        });
    };
    return host;
}

}  // namespace brivanta::app
