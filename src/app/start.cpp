#include "app/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "app/commands.h"
#include "app/config.h"
#include "app/environment.h"
#include "app/exit.h"
#include "app/file_dialog.h"
#include "app/player_host.h"
#include "app/setup.h"
#include "addons/promotion.h"
#include "dispatch/runtime.h"
#include "dispatch/state.h"
#include "cloud/client.h"
#include "import/refresh_scheduler.h"
#include "platform/folders.h"
#include "platform/graphics.h"
#include "platform/memory.h"
#include "player/state.h"
#include "streams/environment.h"
#include "streams/playlist_groups.h"
#include "shell/deep_link.h"
#include "shell/main_thread.h"
#include "shell/single_instance.h"
#include "shell/window.h"

namespace brivanta::app {

namespace {
// What the pools get to finish after the window is gone; the exit clean-up has already asked
// all their work to stop, so this is spent only on work that ignores its stop token.
constexpr std::chrono::milliseconds kPoolJoinLimit{1000};
}  // namespace

void quiet_standard_streams() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    // BRIVANTA_KEEP_STDIO keeps the streams for debugging by hand.
    if (std::getenv("BRIVANTA_KEEP_STDIO")) return;
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    if (fd > STDERR_FILENO) ::close(fd);
}

void register_sources_hooks() {
    // The sources lookup asks the media-source playlists too.
    streams::set_playlist_groups_lookup(streams::gather_playlist_groups);
    streams::set_addon_promotion([](const cloud::CloudClient& cloud) { (void)addons::promote_legacy_addons(cloud, false); });
}

int run(const std::vector<std::string>& args) {
    const auto started = std::filesystem::file_time_type::clock::now();
    quiet_standard_streams();
    platform::map_large_blocks_apart();
    bool automation = false;
    std::vector<std::string> forwarded;
    for (const auto& a : args) {
        if (a == "--automation") automation = true;
        else forwarded.push_back(a);
    }
    auto inspector_channel = clean_webview_environment(automation);
    if (!inspector_channel) return 101;
    choose_page_painting(platform::gpu_rendering_available());

    dispatch::set_command_table(command_table());
    player::set_surface_host(gtk_surface_host());
    register_sources_hooks();
    playlists::set_file_picker(gtk_file_picker());
    dispatch::State& state = dispatch::shared_state();
    state.put(std::make_shared<dispatch::Guarded<player::MpvPlayerEngine>>());
    state.put(std::make_shared<dispatch::Guarded<player::VideoSurface>>());
    auto cloud = cloud::make_cloud_client();
    if (!cloud) return 101;
    state.put(std::move(*cloud));
    // The playlist refresh loop, started by the setup hook.
    set_playlist_refresh_starter(+[] {
        import::start_playlist_refresh(
            []() -> std::shared_ptr<const cloud::CloudClient> { return dispatch::shared_state().get<cloud::CloudClient>(); });
    });

    // The configuration is assembled on its own thread with an 8 MiB stack.
    shell::AppConfig config;
    {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 8u << 20);
        pthread_t thread;
        auto work = [](void* out) -> void* {
            *static_cast<shell::AppConfig*>(out) = build_context();
            return nullptr;
        };
        int rc = pthread_create(&thread, &attr, work, &config);
        pthread_attr_destroy(&attr);
        if (rc != 0) return 101;  // "unable to create thread with 8MiB stack"
        pthread_join(thread, nullptr);
    }

    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    bool handed_over = false;
    auto guard = shell::SingleInstance::acquire(shell::instance_socket_path(), forwarded, cwd, handed_over);
    if (handed_over) return 0;
    if (!guard) return 101;
    // Only now is this the one instance: no other process of ours is writing. The walk of the
    // whole data folder runs first on the file lane, so the window never waits for it and every
    // file command of the page comes after it.
    dispatch::file_lane().post([started] { (void)platform::tidy_data_folder(started); });
    (*guard)->serve([](std::vector<std::string> second_args, std::string) {
        shell::run_on_main_thread([second_args = std::move(second_args)] {
            shell::handle_deep_link_args(second_args);
        });
    });
    shell::set_current_deep_link(shell::deep_link_of(forwarded));

    shell::ShellOptions options;
    options.config = std::move(config);
    options.automation = automation;
    options.automation_channel = std::move(*inspector_channel);
    options.setup_hook = run_setup_hook;
    shell::SingleInstance* claim = guard->get();
    options.exit_callback = [claim] {
        // From here a later start waits for this process to end instead of handing over to it.
        claim->stop_serving();
        on_exit_requested();
    };
    int status = shell::run_shell(std::move(options));
    // Every pool is joined before static objects are destroyed. Work that has not ended by then
    // would outlive what it uses, so the process then ends at once, without destructors; the
    // lock of the single-instance claim goes with the process.
    if (!dispatch::join_runtime(kPoolJoinLimit)) std::_Exit(status);
    guard->reset();
    return status;
}

}  // namespace brivanta::app
