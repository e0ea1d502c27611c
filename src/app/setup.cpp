#include "app/setup.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "dispatch/args.h"
#include "app/config.h"
#include "store/prefs.h"
#include "store/vault.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/folders.h"
#include "player/events_channel.h"
#include "player/mpv/mpv_process.h"
#include "dispatch/events.h"
#include "shell/page_files.h"
#include "shell/window.h"

extern char** environ;

namespace brivanta::app {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDesktopFileName = "brivanta-url-handler.desktop";

std::atomic<void (*)()> g_refresh_starter{nullptr};

// One argument of an Exec line: quoted, with the characters the quoting rules reserve
// escaped, then the general string escapes applied and "%" doubled for the field codes.
std::string exec_argument(std::string_view arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '%': out += "%%"; break;
            default: out += c;
        }
    }
    return out;
}

// Runs a program found on PATH with an argument vector (never a shell) and reaps it on a
// detached thread; a missing program is ignored.
void spawn_detached(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        ::waitpid(pid, nullptr, 0);
    }
}

void set_window_icon() {
    GtkWidget* window = shell::main_window();
    if (!window) return;
    auto png = shell::window_icon_png();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr)
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    g_object_unref(loader);
}

// The local settings file is only looked for; nothing in the program reads it yet.
bool local_config_present() {
    std::error_code ec;
    return fs::exists(platform::app_config_dir() / "brivanta.local.toml", ec);
}

// A profile id as the preference keys carry it: trimmed, "/", "\" and ":" made "_".
std::string key_profile_id(std::string_view id) {
    std::string out(trim_space(id));
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    return out;
}

// The id between `prefix` and `suffix` of `stem`, when `stem` has that form.
std::optional<std::string_view> id_between(std::string_view stem, std::string_view prefix, std::string_view suffix) {
    if (stem.size() < prefix.size() + suffix.size() || !stem.starts_with(prefix) || !stem.ends_with(suffix))
        return std::nullopt;
    return stem.substr(prefix.size(), stem.size() - prefix.size() - suffix.size());
}

}  // namespace


fs::path program_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

MpvProbe probe_mpv_in(const fs::path& program_dir, std::string_view path_env) {
    auto found = player::find_mpv_in(program_dir, path_env);
    if (!found) return MpvProbe{};
    return MpvProbe{true, found->bundled ? "bundled" : "system", found->path.filename().string()};
}

MpvProbe probe_mpv() {
    const char* path = std::getenv("PATH");
    return probe_mpv_in(program_path().parent_path(), path ? path : "");
}

std::string url_handler_desktop_entry(const fs::path& program) {
    std::string scheme(kUrlScheme);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + std::string(kProductName) + "\n"
           "Comment=Opens " + scheme + ": links\n"
           "Exec=" + exec_argument(program.string()) + " %u\n"
           "MimeType=x-scheme-handler/" + scheme + ";\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

Status register_url_scheme() {
    fs::path dir = platform::user_data_home() / "applications";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
    BRV_CHECK(write_file_atomic(dir / kDesktopFileName, url_handler_desktop_entry(program_path()), 0644));
    spawn_detached({"xdg-mime", "default", kDesktopFileName, "x-scheme-handler/" + std::string(kUrlScheme)});
    return {};
}

void migrate_legacy_prefs() {
    auto prefs = platform::prefs_dir();
    auto cache = platform::cache_dir();
    if (!prefs || !cache) return;
    auto read = [&](const std::string& key) { (void)store::prefs_read(*prefs, *cache, key); };
    auto valid = [](std::string_view id) { return store::validate_prefs_profile_id(id).ok(); };

    if (auto session = store::load_session(); session && session->profile_id) {
        std::string id = key_profile_id(*session->profile_id);
        if (valid(id)) {
            read("settings.profileDevice." + id + ".playback.v1");
            read("settings.profileDevice." + id + ".subtitle.v1");
            read("settings.profile." + id + ".catalog.v1");
        }
    }
    read("settings.device.av.v1");
    read("settings.device.ui.v1");

    std::error_code ec;
    fs::directory_iterator it(*cache, ec);
    if (ec) return;
    constexpr std::string_view kDevicePrefix = "settings.profileDevice.";
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!name.ends_with(".json")) continue;
        std::string_view stem = std::string_view(name).substr(0, name.size() - 5);
        if (stem == "settings.device.av.v1" || stem == "settings.device.ui.v1") {
            read(std::string(stem));
        } else if (auto id = id_between(stem, kDevicePrefix, ".homeCatalog.v1")) {
            if (valid(*id)) read("settings.profile." + std::string(*id) + ".catalog.v1");
        } else if (auto pid = id_between(stem, kDevicePrefix, ".playback.v1")) {
            if (valid(*pid)) read(std::string(stem));
        } else if (auto sid = id_between(stem, kDevicePrefix, ".subtitle.v1")) {
            if (valid(*sid)) read(std::string(stem));
        }
    }
}

void set_playlist_refresh_starter(void (*start)()) { g_refresh_starter = start; }

void run_setup_hook() {
    (void)register_url_scheme();
    (void)local_config_present();
    set_window_icon();
    if (!player::open_player_event_channel()) {
        shell::request_exit(101);
        return;
    }
    if (auto start = g_refresh_starter.load()) start();
    migrate_legacy_prefs();
    dispatch::emit_event("brivanta://ready", ordered_json{{"ok", true}});
}

}  // namespace brivanta::app
