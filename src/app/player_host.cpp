// Xlib defines `Status` as a macro; its headers come first and the name is freed after them.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

#include "app/player_host.h"

#include "player/mpv/mpv_process.h"
#include "shell/main_thread.h"
#include "shell/window.h"

namespace brivanta::app {

player::SurfaceHost gtk_surface_host() {
    player::SurfaceHost host;
    host.find = []() -> Result<player::HostWindow> {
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
    };
    host.redraw = [] {
        shell::run_on_main_thread([] {
            if (GtkWidget* w = shell::main_window()) gtk_widget_queue_draw(w);
        });
    };
    return host;
}

}  // namespace brivanta::app
