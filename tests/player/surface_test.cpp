// Under Xvfb: the X11 child window of the video surface inside a real GTK window (placed,
// hidden, shown, raised, detached), real mpv drawing into it (a screenshot is kept in
// artifacts/player/), and refresh-rate matching switching an Xvfb mode made for the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <set>

#include "app/exit.h"
#include "player/display_sync.h"
#include "player/surface.h"
#include "player_support.h"

// Xlib's macros (Status, Success, None...) come after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

// GTK, GLib and D-Bus keep allocations for the life of the process; under LeakSanitizer
// they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its exact C name, hence the extern "C". Each "leak:"
    // line drops reports whose stack passes through a module of that name; without the sanitizer
    // nothing calls it.
    return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\n"
           "leak:libfontconfig.so\n";
}

namespace brivanta::player {
namespace {

using namespace testing;

constexpr int kWidth = 640, kHeight = 400;
// The "page" colour the test window paints.
constexpr unsigned kPageR = 40, kPageG = 120, kPageB = 200;

// No GTK main loop runs in these tests, so GTK handles events just when this is called. It empties
// the queue without blocking, which lets wait conditions call it on every poll.
void pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Checks go through a second X connection, separate from GTK's, so they see what the server holds
// and not what GTK believes. open_main_window() makes a GTK window the host of the surface, and
// surface_geometry() then looks for the surface among that window's children.
class SurfaceTest : public ::testing::Test {
protected:
    // A skip or failure in here bypasses the test body, but TearDown still runs. That is why
    // TearDown checks each member before using it.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        // Has to come before GTK is initialised. The gdk_x11 calls below need the X11 backend,
        // even on a desktop where GTK would choose Wayland.
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "GTK cannot open the display";
        x_ = XOpenDisplay(nullptr);
        ASSERT_TRUE(x_);
        PlayerEvents::get().clear();
    }
    void TearDown() override {
        // The test's host refers to the window destroyed on the next line, so the earlier host
        // goes back first.
        if (previous_host_) set_surface_host(std::move(*previous_host_));
        if (window_) gtk_widget_destroy(window_);
        pump();
        if (x_) XCloseDisplay(x_);
    }

    // A GTK window painted in the page colour at (left, top), used as the main window.
    void open_main_window(int left, int top, double scale = 1.0) {
        // Meant to be called once per test: a second call would overwrite window_ and replace the
        // saved host with the test's own.
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
        gtk_window_move(GTK_WINDOW(window_), left, top);
        GtkWidget* area = gtk_drawing_area_new();
        // The unary plus turns the lambda into a plain function pointer, which the G_CALLBACK cast
        // needs; this works because it captures nothing. Returning TRUE ends the handling of the
        // draw signal.
        g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                             cairo_set_source_rgb(cr, kPageR / 255.0, kPageG / 255.0, kPageB / 255.0);
                             cairo_paint(cr);
                             return TRUE;
                         }),
                         nullptr);
        gtk_container_add(GTK_CONTAINER(window_), area);
        gtk_widget_show_all(window_);
        // The condition pumps GTK itself, since the window would otherwise never learn that it was
        // mapped.
        wait_until(
            [&] {
                pump();
                return gtk_widget_get_mapped(window_);
            },
            5s);
        xid_ = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
        SurfaceHost host;
        WindowId xid = xid_;
        // The id and scale are captured by value because the host is used long after this function
        // returns. The scale is merely what the host reports; the GTK window itself is not scaled.
        host.find = [xid, scale]() -> Result<HostWindow> { return HostWindow{xid, scale, std::getenv("DISPLAY")}; };
        host.redraw = [] {};
        previous_host_ = set_surface_host(host);
    }

    struct Geometry {
        int x, y;
        unsigned width, height;
        bool viewable;
    };
    // The surface window as the X server sees it, or none when it does not exist.
    std::optional<Geometry> surface_geometry(WindowId w) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        bool is_child = false;
        // Asking the parent for its children comes first because reading the attributes of a
        // destroyed window raises an X error, and Xlib's default handler ends the process on it.
        // The tree query also proves that the surface is a direct child of the main window.
        if (XQueryTree(x_, xid_, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                if (children[i] == w) is_child = true;
            if (children) XFree(children);
        }
        if (!is_child) return std::nullopt;
        XWindowAttributes a;
        XGetWindowAttributes(x_, w, &a);
        // The position is relative to the main window, the same origin the bounds use. IsViewable
        // also requires the ancestors to be mapped.
        return Geometry{a.x, a.y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), a.map_state == IsViewable};
    }
    // False both for a hidden window and for one that no longer exists; tests that care which it
    // is ask surface_geometry().
    bool viewable(WindowId w) {
        auto g = surface_geometry(w);
        return g && g->viewable;
    }
    // 0 stands for no surface, as X never gives a window that id.
    WindowId surface_window() { return player.surface->lock()->window_id.value_or(0); }

    Display* x_ = nullptr;
    GtkWidget* window_ = nullptr;
    WindowId xid_ = 0;
    std::optional<SurfaceHost> previous_host_;
    TempHome home;
    // Clears the flag for the test, so a value set in the surrounding environment cannot switch
    // embedding off.
    ScopedEnv internal{"BRIVANTA_MPV_EXTERNAL_WINDOW", nullptr};
    RegisteredPlayer player;
};

// Leaves out "visible"; a test that wants the surface hidden adds that key itself.
json bounds(double x, double y, double w, double h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

TEST_F(SurfaceTest, TheChildWindowFollowsBoundsAndHideShowRaiseDetach) {
    open_main_window(0, 0);

    // Too small before any window exists: nothing is created.
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(0, 0, 47, 300)).ok());
    EXPECT_EQ(surface_window(), 0u);
    EXPECT_FALSE(player.engine->lock()->surface_window_id);

    ASSERT_TRUE(call("player_surface_set_bounds", bounds(20, 30, 320, 180)).ok());
    WindowId w = surface_window();
    ASSERT_NE(w, 0u);
    // The engine must hold the same id as the surface, since this is the window mpv is to draw
    // into.
    EXPECT_EQ(player.engine->lock()->surface_window_id, w);
    auto g = surface_geometry(w);
    ASSERT_TRUE(g);
    EXPECT_EQ(std::tie(g->x, g->y, g->width, g->height), std::make_tuple(20, 30, 320u, 180u));
    EXPECT_TRUE(g->viewable);

    auto status = call("player_surface_status");
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", w);
    EXPECT_EQ(status.value->dump(), std::string(R"({"embedded":true,"externalFallback":false,"hwnd":")") + hex + R"(","visible":true})");

    // Clipped to the client area; a rectangle outside it hides the window.
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(500, 300, 400, 400)).ok());
    g = surface_geometry(w);
    // The client area is 640x400. From x = 500, 140 of the 400 columns fit, and from y = 300, 100
    // of the 400 rows.
    EXPECT_EQ(std::tie(g->x, g->y, g->width, g->height), std::make_tuple(500, 300, 140u, 100u));
    // x = 900 lies past the right edge at 640, so nothing of the rectangle remains. The window is
    // kept and just unmapped, as the next bounds show by bringing the same id back.
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(900, 10, 100, 100)).ok());
    EXPECT_FALSE(viewable(w));
    EXPECT_TRUE(surface_keep_hidden());
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(20, 30, 320, 180)).ok());
    EXPECT_TRUE(viewable(w));

    // Hidden on request: raise and the load's show leave it hidden; bounds with visible bring it back.
    ASSERT_TRUE(call("player_surface_hide").ok());
    EXPECT_FALSE(viewable(w));
    ASSERT_TRUE(call("player_surface_raise").ok());
    EXPECT_FALSE(viewable(w));
    // The load still gets the window id, so mpv can be embedded while the surface stays hidden.
    EXPECT_EQ(show_surface_for_load(*player.surface), w);
    EXPECT_FALSE(viewable(w));
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(20, 30, 320, 180)).ok());
    EXPECT_TRUE(viewable(w));
    ASSERT_TRUE(call("player_surface_raise").ok());
    EXPECT_TRUE(viewable(w));

    json hidden = bounds(40, 40, 200, 100);
    hidden["visible"] = false;
    ASSERT_TRUE(call("player_surface_set_bounds", hidden).ok());
    EXPECT_FALSE(viewable(w));
    EXPECT_EQ((*call("player_surface_status").value)["visible"], false);

    ASSERT_TRUE(call("player_surface_detach").ok());
    // Detaching destroys the window rather than unmapping it: the id is gone from the children of
    // the main window.
    EXPECT_FALSE(surface_geometry(w));
    EXPECT_EQ(call("player_surface_status").value->dump(),
              R"({"embedded":false,"externalFallback":false,"hwnd":null,"visible":false})");

    // The next large enough bounds make a new window.
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(20, 30, 320, 180)).ok());
    // Checked on its own because 0 would also differ from the old id and satisfy the next line.
    EXPECT_NE(surface_window(), 0u);
    EXPECT_NE(surface_window(), w);
}

TEST_F(SurfaceTest, BoundsAreScaledToDevicePixels) {
    open_main_window(0, 0, 1.5);
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(10.4, 20, 200, 100)).ok());
    auto g = surface_geometry(surface_window());
    ASSERT_TRUE(g);
    // 10.4 * 1.5 = 15.6 becomes 16, so the position is rounded and not cut off. The rest comes out
    // whole: 30, 300 and 150.
    EXPECT_EQ(std::tie(g->x, g->y, g->width, g->height), std::make_tuple(16, 30, 300u, 150u));
}

TEST_F(SurfaceTest, ExternalWindowModeCreatesNothing) {
    open_main_window(0, 0);
    ScopedEnv external("BRIVANTA_MPV_EXTERNAL_WINDOW", "1");
    // The same bounds create a window in the first test, so the flag alone accounts for none
    // appearing here.
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(20, 30, 320, 180)).ok());
    EXPECT_EQ(surface_window(), 0u);
    EXPECT_EQ(call("player_surface_status").value->dump(),
              R"({"embedded":false,"externalFallback":true,"hwnd":null,"visible":false})");
}

struct Rgb {
    unsigned r, g, b;
    bool operator==(const Rgb&) const = default;
    // std::set in colours() needs this order; which colour comes first has no meaning.
    bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// The screen's pixels in a rectangle of the root window.
class Screenshot {
public:
    Screenshot(Display* d, int x, int y, int w, int h) : w_(w), h_(h) {
        // Reading the root window captures what every client has drawn, including mpv in its own
        // process. The rectangle must lie inside the screen, or the server answers with an error.
        XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // If no image was returned, the pixels are recorded as black. The shifts expect 8
                // bits per channel with red highest, as on a usual 24-bit X screen.
                unsigned long p = image ? XGetPixel(image, i, j) : 0;
                pixels_.push_back({unsigned(p >> 16) & 0xFF, unsigned(p >> 8) & 0xFF, unsigned(p) & 0xFF});
            }
        if (image) XDestroyImage(image);
    }
    // Coordinates count from the corner of the captured rectangle and are not checked. Pixels are
    // stored row by row, hence y * w_ + x.
    Rgb at(int x, int y) const { return pixels_[y * w_ + x]; }
    // Counts distinct colours: an evenly filled area gives 1, a video picture many.
    size_t colours(int x, int y, int w, int h) const {
        std::set<Rgb> seen;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) seen.insert(at(i, j));
        return seen.size();
    }
    void save_png(const std::filesystem::path& file) const {
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w_, h_);
        guchar* data = gdk_pixbuf_get_pixels(pb);
        // Rows of a pixbuf may be padded, so each row starts at a multiple of the stride and not
        // of 3 * w_.
        int stride = gdk_pixbuf_get_rowstride(pb);
        for (int j = 0; j < h_; ++j)
            for (int i = 0; i < w_; ++i) {
                Rgb c = at(i, j);
                data[j * stride + i * 3] = static_cast<guchar>(c.r);
                data[j * stride + i * 3 + 1] = static_cast<guchar>(c.g);
                data[j * stride + i * 3 + 2] = static_cast<guchar>(c.b);
            }
        std::filesystem::create_directories(file.parent_path());
        gdk_pixbuf_save(pb, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(pb);
    }

private:
    int w_, h_;
    std::vector<Rgb> pixels_;
};

TEST_F(SurfaceTest, RealMpvDrawsTheVideoInsideTheChildWindowAtTheBoundsThePageSet) {
    const int left = 640, top = 0;
    open_main_window(left, top);
    auto mpv = MpvOnPath::real("--vo=x11 --ao=null");
    MediaServer media;
    // 480x270 for a 4:3 clip: mpv draws 360x270 in the middle with black bars on both sides.
    const int bx = 80, by = 60, bw = 480, bh = 270;
    // At 270 high, a 4:3 picture is 360 wide, which leaves (480 - 360) / 2 = 60 columns of black
    // on each side.
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(bx, by, bw, bh)).ok());
    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}}).ok());
    EXPECT_TRUE(player.engine->lock()->spawned_embedded);

    Rgb page{kPageR, kPageG, kPageB};
    bool drawn = wait_until(
        [&] {
            pump();
            Screenshot shot(x_, left, top, kWidth, kHeight);
            // The square of 120x120 around the middle lies well inside the picture, so 16 colours
            // cannot come from the black bars or the plain page. The second test waits until GTK
            // has painted the page beside the surface too.
            return shot.colours(bx + bw / 2 - 60, by + bh / 2 - 60, 120, 120) >= 16 && shot.at(bx - 10, by + 10) == page;
        },
        20s);
    Screenshot shot(x_, left, top, kWidth, kHeight);
    // Saved before the assertion, so a failed run leaves its picture as well.
    shot.save_png(std::filesystem::path(BRIVANTA_SOURCE_DIR) / "artifacts" / "player" / "video-in-window.png");
    ASSERT_TRUE(drawn) << "the video never appeared inside the surface";
    // The page colour around the surface, mpv's black bars at its edges, the video in its middle.
    EXPECT_EQ(shot.at(bx - 5, by + bh / 2), page);
    EXPECT_EQ(shot.at(bx + bw + 5, by + bh / 2), page);
    EXPECT_EQ(shot.at(bx + bw / 2, by - 5), page);
    EXPECT_EQ(shot.at(bx + bw / 2, by + bh + 5), page);
    // 5 pixels inside the edge is still within the 60-pixel bar.
    EXPECT_EQ(shot.at(bx + 5, by + bh / 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(shot.at(bx + bw - 5, by + bh / 2), (Rgb{0, 0, 0}));

    // Hidden, the page shows through again once GTK repaints.
    ASSERT_TRUE(call("player_surface_hide").ok());
    gtk_widget_queue_draw(window_);
    EXPECT_TRUE(wait_until(
        [&] {
            pump();
            return Screenshot(x_, left, top, kWidth, kHeight).at(bx + bw / 2, by + bh / 2) == page;
        },
        5s));
}

// Modes made for the test on the Xvfb output, removed again at the end.
class TestModes {
public:
    // ok_ is set as the very last step. If the server lacks RandR, an output or an active CRTC, it
    // stays false and the destructor changes nothing.
    explicit TestModes(Display* d) : d_(d) {
        if (!XRRQueryExtension(d_, &event_base_, &error_base_)) return;
        root_ = DefaultRootWindow(d_);
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
        if (!res || res->noutput < 1) return;
        output_ = res->outputs[0];
        XRROutputInfo* out = XRRGetOutputInfo(d_, res, output_);
        if (!out || !out->crtc) return;
        crtc_ = out->crtc;
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d_, res, crtc_);
        original_ = crtc->mode;
        width_ = crtc->width;
        height_ = crtc->height;
        XRRFreeCrtcInfo(crtc);
        XRRFreeOutputInfo(out);
        XRRFreeScreenResources(res);
        for (int hz : {24, 48, 60, 72}) {
            std::string name = "brivanta-test-" + std::to_string(width_) + "x" + std::to_string(height_) + "-" + std::to_string(hz);
            XRRModeInfo info{};
            // The modes keep the current screen size, so switching between them changes the
            // refresh rate alone.
            info.width = width_;
            info.height = height_;
            info.hSyncStart = width_ + 48;
            info.hSyncEnd = width_ + 176;
            info.hTotal = width_ + 352;
            info.vSyncStart = height_ + 3;
            info.vSyncEnd = height_ + 9;
            info.vTotal = height_ + 68;
            // The refresh rate is the dot clock divided by the total pixels of a frame, so
            // multiplying by the totals gives exactly hz. At 1280x720 the totals are 1632 and 788,
            // and 60 Hz needs 77,160,960.
            info.dotClock = static_cast<unsigned long>(hz) * info.hTotal * info.vTotal;
            info.name = name.data();
            info.nameLength = static_cast<unsigned>(name.size());
            RRMode id = XRRCreateMode(d_, root_, &info);
            // A new mode belongs to no output; the CRTC can use it just after it has been added to
            // this one.
            XRRAddOutputMode(d_, output_, id);
            ids_[hz] = id;
        }
        XSync(d_, False);
        ok_ = true;
    }
    ~TestModes() {
        if (!ok_) return;
        set(original_);
        // The original mode is set first because a mode still in use cannot be taken from its
        // output. For the same reason each mode is detached before it is destroyed.
        for (auto [hz, id] : ids_) {
            XRRDeleteOutputMode(d_, output_, id);
            XRRDestroyMode(d_, id);
        }
        XSync(d_, False);
    }
    bool ok() const { return ok_; }
    // Takes one of the rates made above, 24, 48, 60 or 72; at() throws for others.
    RRMode mode(int hz) const { return ids_.at(hz); }
    void set(RRMode mode) {
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d_, res, crtc_);
        // Position and rotation are passed back as just read, so the mode is all that changes.
        XRRSetCrtcConfig(d_, res, crtc_, CurrentTime, crtc->x, crtc->y, mode, crtc->rotation, &output_, 1);
        XRRFreeCrtcInfo(crtc);
        XRRFreeScreenResources(res);
        XSync(d_, False);
    }
    RRMode current() {
        // The state is fetched anew on each call, so a switch made over another X connection is
        // seen too.
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d_, res, crtc_);
        RRMode m = crtc->mode;
        XRRFreeCrtcInfo(crtc);
        XRRFreeScreenResources(res);
        return m;
    }

private:
    Display* d_;
    int event_base_ = 0, error_base_ = 0;
    Window root_ = 0;
    RROutput output_ = 0;
    RRCrtc crtc_ = 0;
    RRMode original_ = 0;
    unsigned width_ = 0, height_ = 0;
    std::map<int, RRMode> ids_;
    bool ok_ = false;
};

TEST_F(SurfaceTest, RefreshRateMatchingSwitchesAnXvfbModeAndExitPutsItBack) {
    // A local of the test, so it is destroyed before TearDown closes the X connection its
    // destructor still needs.
    TestModes modes(x_);
    if (!modes.ok()) GTEST_SKIP() << "the X server offers no XRandR output to switch";
    modes.set(modes.mode(60));  // a 60 Hz monitor
    ASSERT_EQ(modes.current(), modes.mode(60));

    open_main_window(0, 400);
    auto mpv = MpvOnPath::real("--vo=null --ao=null");
    MediaServer media;
    ASSERT_TRUE(call("player_surface_set_bounds", bounds(0, 0, 320, 180)).ok());
    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}}).ok());
    // Once the tracks are listed, mpv has opened the clip, whose frame rate the matching depends
    // on.
    ASSERT_TRUE(PlayerEvents::get().wait_for([](const json& e) { return e["tracks"].size() >= 2; }, 15s));
    // The page applies the device settings after the load has read the stored ones.
    ASSERT_TRUE(call("player_apply_device_av", {{"matchFrameRate", true}}).ok());

    // 24 fps on 60 Hz: 48 and 72 are equally close; 48 is listed first.
    ASSERT_TRUE(call("player_sync_display", {{"active", true}}).ok());
    // 24, 48 and 72 are whole multiples of the clip's 24 fps, while 60 is not. They lie 36, 12 and
    // 12 away from the current 60, which leaves the tie between 48 and 72.
    EXPECT_EQ(modes.current(), modes.mode(48));
    ASSERT_TRUE(saved_display_mode());

    auto cleanup = std::async(std::launch::async, [] { app::run_exit_cleanup(); });
    ASSERT_EQ(cleanup.wait_for(5s), std::future_status::ready);
    // Read while the test modes still exist, so it is the exit clean-up that put 60 Hz back and
    // not the destructor of TestModes.
    EXPECT_EQ(modes.current(), modes.mode(60));
    EXPECT_FALSE(saved_display_mode());
    EXPECT_EQ(surface_window(), 0u);  // the surface went with the exit
}

}  // namespace
}  // namespace brivanta::player
