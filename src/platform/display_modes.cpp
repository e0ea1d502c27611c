/*
 * Answers display queries and switches modes through XRandR, opening a fresh X connection for each
 * call and closing it on return. A session object holds the connection and the screen resources
 * that the lookups read, so results are copied out before it ends. Mode ids link the calls: a mode
 * listed earlier is tested or applied by its id. A mutex-guarded slot holds the implementation
 * that callers share.
 */
#include "platform/display_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "platform/x11_errors.h"

namespace brivanta::platform {

namespace {

// One short-lived connection with the screen resources read.
class RandrSession {
public:
    RandrSession() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        own_x_connection(display_);
        root_ = DefaultRootWindow(display_);
        resources_ = XRRGetScreenResourcesCurrent(display_, root_);
    }
    ~RandrSession() {
        if (resources_) XRRFreeScreenResources(resources_);
        if (display_) {
            // Waits until the server has handled what was sent, so that errors still on their way
            // arrive before the connection is released.
            XSync(display_, False);
            release_x_connection(display_);
            XCloseDisplay(display_);
        }
    }
    RandrSession(const RandrSession&) = delete;
    RandrSession& operator=(const RandrSession&) = delete;

    bool ok() const { return display_ && resources_; }
    Display* display() const { return display_; }
    Window root() const { return root_; }
    XRRScreenResources* resources() const { return resources_; }

    // Looks the id up in the screen resources; an id that is not there yields a mode with only id
    // and depth filled.
    DisplayMode mode(RRMode id) const {
        DisplayMode m;
        m.id = id;
        m.depth = DefaultDepth(display_, DefaultScreen(display_));
        for (int i = 0; i < resources_->nmode; ++i) {
            const XRRModeInfo& info = resources_->modes[i];
            if (info.id != id) continue;
            m.width = static_cast<int32_t>(info.width);
            m.height = static_cast<int32_t>(info.height);
            m.interlaced = (info.modeFlags & RR_Interlace) != 0;
            double total = static_cast<double>(info.hTotal) * static_cast<double>(info.vTotal);
            // Refresh is the pixel clock over the total pixels per frame, blanking included:
            // 148350000 / (2200 * 1125) is 59.94, rounded to 60. A zero total leaves the frequency
            // at 0, unknown.
            if (total > 0) m.frequency = static_cast<int32_t>(std::lround(static_cast<double>(info.dotClock) / total));
        }
        return m;
    }

    // The connected output of that name with its information, or nullptr.
    XRROutputInfo* output(const std::string& name, RROutput* id) const {
        for (int i = 0; i < resources_->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(display_, resources_, resources_->outputs[i]);
            if (!info) continue;
            if (name == std::string(info->name, static_cast<size_t>(info->nameLen))) {
                if (id) *id = resources_->outputs[i];
                // Ownership passes to the caller, who must free it with XRRFreeOutputInfo; the
                // outputs that do not match are freed here.
                return info;
            }
            XRRFreeOutputInfo(info);
        }
        return nullptr;
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    XRRScreenResources* resources_ = nullptr;
};

class XrandrModes final : public DisplayModes {
public:
    std::optional<DisplayDevice> device_for_window(unsigned long window) override {
        RandrSession s;
        if (!s.ok()) return std::nullopt;
        Window root, child;
        int x = 0, y = 0, rx = 0, ry = 0;
        unsigned w = 0, h = 0, border, depth;
        if (!XGetGeometry(s.display(), window, &root, &x, &y, &w, &h, &border, &depth)) return std::nullopt;
        // XGetGeometry gives a position relative to the parent, which may be a window manager's
        // frame, so the origin is translated to root coordinates.
        if (!XTranslateCoordinates(s.display(), window, s.root(), 0, 0, &rx, &ry, &child)) return std::nullopt;
        long cx = rx + static_cast<long>(w) / 2, cy = ry + static_cast<long>(h) / 2;

        std::optional<DisplayDevice> best;
        long best_distance = std::numeric_limits<long>::max();
        XRRScreenResources* res = s.resources();
        for (int i = 0; i < res->noutput; ++i) {
            XRROutputInfo* out = XRRGetOutputInfo(s.display(), res, res->outputs[i]);
            if (!out) continue;
            if (out->connection == RR_Connected && out->crtc) {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(s.display(), res, out->crtc);
                if (crtc && crtc->mode) {
                    // Zero when the centre lies within the CRTC's columns, else the gap to its
                    // nearest edge pixel: with x 0 and width 1920, a centre at 2000 gives 2000 -
                    // 1919 = 81.
                    long dx = cx < crtc->x ? crtc->x - cx : (cx >= crtc->x + long(crtc->width) ? cx - (crtc->x + long(crtc->width) - 1) : 0);
                    long dy = cy < crtc->y ? crtc->y - cy : (cy >= crtc->y + long(crtc->height) ? cy - (crtc->y + long(crtc->height) - 1) : 0);
                    long distance = dx * dx + dy * dy;
                    // Strictly less, so mirrored outputs at equal distance resolve to the first
                    // one listed.
                    if (distance < best_distance) {
                        best_distance = distance;
                        best = DisplayDevice{std::string(out->name, static_cast<size_t>(out->nameLen)), s.mode(crtc->mode)};
                    }
                }
                if (crtc) XRRFreeCrtcInfo(crtc);
            }
            XRRFreeOutputInfo(out);
        }
        return best;
    }

    std::vector<DisplayMode> modes(const std::string& device, size_t limit) override {
        std::vector<DisplayMode> out;
        RandrSession s;
        if (!s.ok()) return out;
        XRROutputInfo* info = s.output(device, nullptr);
        if (!info) return out;
        for (int i = 0; i < info->nmode && out.size() < limit; ++i) out.push_back(s.mode(info->modes[i]));
        XRRFreeOutputInfo(info);
        return out;
    }

    int test_mode(const std::string& device, const DisplayMode& mode) override {
        RandrSession s;
        if (!s.ok()) return -1;
        XRROutputInfo* info = s.output(device, nullptr);
        if (!info) return -1;
        // -1 stands for an output that is not found or has no CRTC, -2 for a mode the output does
        // not list. Only the id is compared, and the screen is not changed.
        int result = info->crtc ? -2 : -1;
        for (int i = 0; i < info->nmode; ++i)
            if (info->modes[i] == mode.id && info->crtc) result = 0;
        XRRFreeOutputInfo(info);
        return result;
    }

    int apply_mode(const std::string& device, const DisplayMode& mode) override {
        RandrSession s;
        if (!s.ok()) return -1;
        RROutput output_id = 0;
        XRROutputInfo* info = s.output(device, &output_id);
        if (!info) return -1;
        int result = -1;
        if (info->crtc) {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(s.display(), s.resources(), info->crtc);
            if (crtc) {
                // Position, rotation and the output list are passed back as read, so only the mode
                // changes and outputs mirrored on this CRTC switch with it.
                Status st = XRRSetCrtcConfig(s.display(), s.resources(), info->crtc, CurrentTime, crtc->x, crtc->y,
                                             static_cast<RRMode>(mode.id), crtc->rotation, crtc->outputs,
                                             crtc->noutput);
                // Failure statuses start at 1, so adding one keeps them apart from 0 and -1:
                // RRSetConfigFailed, 3, becomes 4.
                result = st == RRSetConfigSuccess ? 0 : static_cast<int>(st) + 1;
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(info);
        XSync(s.display(), False);
        return result;
    }
};

std::mutex& slot_mutex() {
    static std::mutex m;
    return m;
}
// Callers must hold slot_mutex() while they use the reference. The pointer is allocated and never
// deleted, so it stays usable during static destruction.
std::shared_ptr<DisplayModes>& slot() {
    static auto* s = new std::shared_ptr<DisplayModes>(xrandr_display_modes());
    return *s;
}

}  // namespace

std::shared_ptr<DisplayModes> xrandr_display_modes() { return std::make_shared<XrandrModes>(); }

// Returns a copy, so the caller's object stays alive if another thread replaces it meanwhile.
std::shared_ptr<DisplayModes> display_modes() {
    std::lock_guard<std::mutex> g(slot_mutex());
    return slot();
}

std::shared_ptr<DisplayModes> set_display_modes(std::shared_ptr<DisplayModes> modes) {
    std::lock_guard<std::mutex> g(slot_mutex());
    auto previous = std::move(slot());
    slot() = std::move(modes);
    return previous;
}

}  // namespace brivanta::platform
