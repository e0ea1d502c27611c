// The world of the queue and push tests: the tracker fixture (private home, fake cloud,
// signed-in profile "p-main", app credentials in the environment), the fake Trakt and Simkl,
// and a push starter that collects the started push tasks so a test runs them when it wants.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "fakes/fake_trakt_simkl.h"
#include "trackers/fixture.h"
#include "trackers/push.h"
#include "trackers/queue.h"

namespace brivanta::testing {

class QueueFlow : public TrackerFlow {
protected:
    QueueFlow() {
        previous_spawner = trackers::set_push_spawner([this](std::function<void()> task) {
            std::lock_guard<std::mutex> lock(mutex);
            started.push_back(std::move(task));
        });
    }
    ~QueueFlow() override { trackers::set_push_spawner(previous_spawner); }

    // Runs the started push tasks, and those they start, until none is left; answers how many ran.
    int run_pushes() {
        int ran = 0;
        for (; ran < 100; ++ran) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (started.empty()) break;
                task = std::move(started.front());
                started.erase(started.begin());
            }
            task();
        }
        return ran;
    }
    size_t pushes_waiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return started.size();
    }

    std::filesystem::path sync_path() { return *trackers::tracker_sync_file_path(); }
    trackers::SyncFile sync_file() { return *trackers::load_sync_file(sync_path()); }
    std::vector<library::PendingAction> queue(const std::string& profile = "p-main") {
        auto file = sync_file();
        auto it = file.profiles.find(profile);
        return it == file.profiles.end() ? std::vector<library::PendingAction>{} : it->second.pending;
    }
    void set_queue(std::vector<library::PendingAction> actions, const std::string& profile = "p-main") {
        trackers::SyncFile file;
        file.profiles[profile].pending = std::move(actions);
        ASSERT_TRUE(trackers::save_sync_file(sync_path(), file).ok());
    }

    FakeTraktSimkl trackers_fake{fake};
    std::mutex mutex;
    std::vector<std::function<void()>> started;
    trackers::TaskSpawner previous_spawner;
};

inline library::PendingAction action(std::string op, std::string tmdb, std::string kind = "movie", int32_t season = 0,
                                     int32_t episode = 0, int32_t progress = 0,
                                     std::optional<std::string> imdb = std::nullopt) {
    return {std::move(op), std::move(tmdb), std::move(imdb), std::move(kind), season, episode, progress};
}

}  // namespace brivanta::testing
