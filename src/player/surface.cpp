// Xlib defines `Status` as a macro; its headers come first and the name is freed after them.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

#include "player/surface.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "core/result.h"
#include "platform/x11_errors.h"
#include "player/mpv/mpv_process.h"

namespace brivanta::player {

namespace {

// Overrides requests to show the window: show_window unmaps while this is set. Only
// ensure_video_surface clears it, when the bounds are visible and large enough. It is atomic
// because it is read and written without a common lock.
std::atomic<bool> g_keep_hidden{false};

std::mutex& host_mutex() {
    static std::mutex m;
    return m;
}
// Callers hold host_mutex while they use the reference. The object is never deleted, so threads
// still running at exit find it intact.
SurfaceHost& host_slot() {
    // Start-up hands in the main window; until then (and in tests without one) there is none.
    static SurfaceHost* host = new SurfaceHost{[]() -> Result<HostWindow> { return fail("main window not found"); }, [] {}};
    return *host;
}

// The callback is copied under the lock and called after it is released, so a redraw that itself
// reaches for the host cannot deadlock.
void request_redraw() {
    std::function<void()> redraw;
    {
        std::lock_guard<std::mutex> g(host_mutex());
        redraw = host_slot().redraw;
    }
    if (redraw) redraw();
}

// Our own connection to the X server, opened once; its outcome is kept for the whole run.
// Errors on it are recorded instead of ending the process.
struct XConnection {
    // Guards the fields below and also keeps X11 work on the connection to one thread at a time.
    std::mutex mutex;
    bool tried = false;
    Display* display = nullptr;
    std::string failure;
};
XConnection& xconn() {
    static XConnection* c = new XConnection;
    return *c;
}

// Holds the connection's lock while one step of X11 work runs.
class XSession {
public:
    XSession() : lock_(xconn().mutex) {}
    Display* display() const { return xconn().display; }
    // Waits for the server to process the requests sent so far; answers the error of the
    // first failing one, if any.
    std::optional<std::string> sync() {
        (void)platform::take_x_error(display());
        // Xlib buffers requests and errors arrive later, so only this round trip shows whether
        // they failed. The error slot is emptied just before, so an older failure is not blamed on
        // this step. False keeps queued events.
        XSync(display(), False);
        int code = platform::take_x_error(display());
        if (!code) return std::nullopt;
        char text[256] = {0};
        XGetErrorText(display(), code, text, sizeof text);
        return std::string(text);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

Status open_connection(const std::string& display_name) {
    XConnection& c = xconn();
    std::lock_guard<std::mutex> g(c.mutex);
    // The first call decides: a later one with another display name gets the same connection or
    // the same failure.
    if (!c.tried) {
        c.tried = true;
        // For a null name Xlib takes the display from the DISPLAY environment variable.
        c.display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
        if (!c.display) c.failure = "XOpenDisplay failed: cannot open display \"" + display_name + "\"";
        else platform::own_x_connection(c.display);
    }
    if (!c.display) return fail(c.failure);
    return {};
}

// Takes and releases the lock itself, so it must be called before an XSession is made, not inside
// one: the mutex is not recursive. A true answer stays true, as the connection is never closed.
bool connected() {
    std::lock_guard<std::mutex> g(xconn().mutex);
    return xconn().display != nullptr;
}

// With show: raise and map (a kept-hidden window is unmapped instead). Without: raise, unmap.
void show_window(WindowId w, bool show) {
    if (!connected()) return;
    XSession x;
    if (show && !g_keep_hidden.load()) {
        XMapRaised(x.display(), w);
    } else {
        XRaiseWindow(x.display(), w);
        XUnmapWindow(x.display(), w);
    }
    (void)x.sync();
}

void unmap_window(WindowId w) {
    if (!connected()) return;
    XSession x;
    XUnmapWindow(x.display(), w);
    (void)x.sync();
}

// The X server destroys the windows inside it as well, including one mpv has made there.
void destroy_window(WindowId w) {
    if (!connected()) return;
    XSession x;
    XDestroyWindow(x.display(), w);
    (void)x.sync();
}

}  // namespace

// A find or redraw copied before the swap can still run after it, so whatever the previous
// callbacks use has to outlive such a call.
SurfaceHost set_surface_host(SurfaceHost host) {
    std::lock_guard<std::mutex> g(host_mutex());
    SurfaceHost previous = std::move(host_slot());
    host_slot() = std::move(host);
    return previous;
}

Result<HostWindow> find_host_window() {
    std::function<Result<HostWindow>()> find;
    {
        std::lock_guard<std::mutex> g(host_mutex());
        find = host_slot().find;
    }
    if (!find) return fail("main window not found");
    return find();
}

bool surface_keep_hidden() { return g_keep_hidden.load(); }

int32_t to_device_pixels(double value, double scale) {
    // 100.5 page pixels at scale 1.25 are 125.625, which gives 126. The tests below come before
    // the cast because converting NaN or an out-of-range double to int32_t is undefined.
    double v = std::round(value * scale);
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

SurfaceRect clip_surface_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cw, int32_t ch) {
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    // The sum is made in 64 bits, so a large x plus width cannot overflow. With x -100, width 500
    // and a client width of 1280, left is 0, right is 400 and 400 pixels are visible.
    int64_t right = std::min<int64_t>(int64_t(x) + width, std::max(cw, 0));
    int64_t bottom = std::min<int64_t>(int64_t(y) + height, std::max(ch, 0));
    SurfaceRect r;
    r.left = static_cast<int32_t>(left);
    r.top = static_cast<int32_t>(top);
    r.visible_width = right - left;
    r.visible_height = bottom - top;
    // Outside the client area the visible part goes negative: x 1300, width 200 in 1280 gives -20.
    // The window size still becomes 2, since X11 refuses a size of zero and a negative one would
    // turn huge as unsigned.
    r.width = r.visible_width < 3 ? 2 : static_cast<int32_t>(r.visible_width);
    r.height = r.visible_height < 3 ? 2 : static_cast<int32_t>(r.visible_height);
    return r;
}

Status ensure_video_surface(const HostWindow& host, GuardedEngine& engine, GuardedSurface& surface, double x,
                            double y, double width, double height, std::optional<bool> visible) {
    if (external_window_mode()) return {};
    const double scale = host.scale;
    int32_t px = to_device_pixels(x, scale), py = to_device_pixels(y, scale);
    int32_t pw = to_device_pixels(width, scale), ph = to_device_pixels(height, scale);
    if (external_window_mode()) return fail("BRIVANTA_MPV_EXTERNAL_WINDOW=1 — in-app surface disabled");
    BRV_CHECK(open_connection(host.display_name));

    // These stay 0 when the geometry cannot be read. The clipped rectangle is then too small, so
    // no window is created and an existing one is unmapped.
    int32_t client_w = 0, client_h = 0;
    {
        XSession xs;
        Window root;
        int gx, gy;
        unsigned gw = 0, gh = 0, border, depth;
        if (XGetGeometry(xs.display(), host.xid, &root, &gx, &gy, &gw, &gh, &border, &depth)) {
            client_w = static_cast<int32_t>(std::min<unsigned>(gw, std::numeric_limits<int32_t>::max()));
            client_h = static_cast<int32_t>(std::min<unsigned>(gh, std::numeric_limits<int32_t>::max()));
        }
    }
    SurfaceRect r = clip_surface_rect(px, py, pw, ph, client_w, client_h);
    const bool want_visible = visible.value_or(true);

    std::optional<WindowId> window;
    {
        auto s = surface.lock();
        // Set before the calls to show_window below, which read it. A visible part of 400 by 30 is
        // under the 48 pixel minimum and sets it even when the page asked for a visible window.
        g_keep_hidden = !(want_visible && r.large_enough());
        if (r.large_enough() && s->window_id) {
            {
                // The inner block ends the session before show_window, which locks the same mutex
                // and would otherwise wait for itself.
                XSession xs;
                XMoveResizeWindow(xs.display(), *s->window_id, r.left, r.top, static_cast<unsigned>(r.width),
                                  static_cast<unsigned>(r.height));
                (void)xs.sync();
            }
            show_window(*s->window_id, want_visible);
            s->visible = want_visible;
        } else if (r.large_enough()) {
            WindowId created;
            {
                XSession xs;
                Display* d = xs.display();
                int screen = DefaultScreen(d);
                // A child of the main window, so left and top count from that window's corner. The
                // black background fills the area until something is drawn there.
                created = XCreateSimpleWindow(d, host.xid, r.left, r.top, static_cast<unsigned>(r.width),
                                              static_cast<unsigned>(r.height), 0, BlackPixel(d, screen),
                                              BlackPixel(d, screen));
                // XCreateSimpleWindow returns an id even if the server refuses the request, so the
                // sync must come before the id is used. On failure window_id stays empty and the
                // next call tries again.
                if (auto error = xs.sync()) return fail("XCreateWindow failed: " + *error);
                if (want_visible) XMapWindow(d, created);
                (void)xs.sync();
            }
            show_window(created, want_visible);
            s->window_id = created;
            s->visible = want_visible;
        } else if (s->window_id) {
            // Too small now, but only unmapped: the id stays valid for an mpv already drawing into
            // it, and larger bounds bring the same window back.
            unmap_window(*s->window_id);
            s->visible = false;
        } else {
            s->visible = false;
        }
        window = s->window_id;
    }
    request_redraw();

    // The surface lock is released by now. surface_status takes the engine first and the surface
    // second, so locking the engine while holding the surface could deadlock.
    if (window) {
        auto e = engine.lock();
        if (e->surface_window_id != window) {
            e->surface_window_id = window;
            // mpv running in the other window mode is stopped so that the next start uses the surface.
            if (e->child && external_window_mode() == e->spawned_embedded) stop_mpv_process(*e);
        }
    }
    return {};
}

void hide_video_surface(GuardedSurface& surface) {
    // Raised before waiting for the surface, so a show_window that reads it from here on unmaps.
    // It also holds when no window exists yet.
    g_keep_hidden = true;
    {
        auto s = surface.lock();
        if (s->window_id) unmap_window(*s->window_id);
        s->visible = false;
    }
    request_redraw();
}

void raise_video_surface(GuardedSurface& surface) {
    auto s = surface.lock();
    // Asks for a show, yet a kept-hidden window is unmapped by show_window instead.
    if (s->window_id) show_window(*s->window_id, true);
}

void detach_video_surface(GuardedEngine& engine, GuardedSurface& surface) {
    {
        auto s = surface.lock();
        std::optional<WindowId> window = s->window_id;
        // The id is forgotten under the same lock that covers the destruction, so no other holder
        // of the surface can pick up a dead window.
        s->window_id.reset();
        if (window) destroy_window(*window);
        s->visible = false;
    }
    request_redraw();
    auto e = engine.lock();
    if (e->surface_window_id) {
        e->surface_window_id.reset();
        // An mpv playing in its own window does not depend on the surface and keeps running.
        if (e->child && e->spawned_embedded) stop_mpv_process(*e);
    }
}

ordered_json surface_status(GuardedEngine& engine, GuardedSurface& surface) {
    // The one place that holds both locks; keep this order, engine before surface.
    auto e = engine.lock();
    auto s = surface.lock();
    bool external = external_window_mode();
    ordered_json j;
    j["embedded"] = e->surface_window_id.has_value() && !external;
    j["externalFallback"] = external;
    if (e->surface_window_id) {
        char hex[32];
        // The id goes out as hexadecimal text: 44040195 becomes "0x2a00003".
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(*e->surface_window_id));
        j["hwnd"] = hex;
    } else {
        j["hwnd"] = nullptr;
    }
    j["visible"] = s->visible;
    return j;
}

std::optional<WindowId> show_surface_for_load(GuardedSurface& surface) {
    if (external_window_mode()) return std::nullopt;
    std::optional<WindowId> window = surface.lock()->window_id;
    if (!window) return std::nullopt;
    {
        auto s = surface.lock();
        // Looked up again because the lock was released since the first read and the window may
        // have been detached meanwhile.
        if (s->window_id) {
            show_window(*s->window_id, true);
            s->visible = true;
        }
    }
    {
        auto s = surface.lock();
        if (s->window_id) show_window(*s->window_id, true);
    }
    return window;
}

// With the id cleared, a second call destroys nothing. The engine's copy of the id is left alone.
void destroy_surface_for_exit(GuardedSurface& surface) {
    auto s = surface.lock();
    std::optional<WindowId> window = s->window_id;
    s->window_id.reset();
    if (window) destroy_window(*window);
    s->visible = false;
}

}  // namespace brivanta::player
