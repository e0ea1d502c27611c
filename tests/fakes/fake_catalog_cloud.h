// The catalogue's routes on the fake cloud service: the rail keys and rail data of
// "catalog/key" and "catalog/key-data", title detail ("detail/{type}"), the watchlist (one
// title's state and the paged list), saving the synchronised add-on list and changing the
// account's add-on rows; and, with a set delay, the three personal sources (histories,
// watchlist, watched) answer late, for the home feed's timing.
//
//   FakeCloud cloud;
//   FakeCatalogCloud catalog(cloud);          // adds its routes with `cloud.on`
//   catalog.set_detail("movie", "603", {{"name", "Matrix"}, {"poster", "https://…"}});
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "fakes/fake_cloud.h"

namespace brivanta::testing {

class FakeCatalogCloud {
public:
    explicit FakeCatalogCloud(FakeCloud& cloud);

    // The key list answers `keys` (the data of the envelope).
    void set_rail_keys(json keys);
    // The data of "catalog/key-data?event={event}".
    void set_rail(const std::string& event, json data);
    // The data of "detail/{type}?tmdb={tmdb}".
    void set_detail(const std::string& type, const std::string& tmdb, json data);
    // The state of one title in the watchlist ("sync/watchlist?tmdb=&type=").
    void set_watchlist_status(const std::string& type, const std::string& tmdb, json data);
    // The watchlist's items, served `page_size` a page with "total_pages".
    void set_watchlist(json items, size_t page_size = 20);
    // Each answer of the personal sources and the add-on lists waits this long first.
    void set_delay(std::chrono::milliseconds wait);

private:
    FakeCloud& cloud_;
    std::mutex mutex_;
    json keys_ = json::array();
    std::map<std::string, json> rails_;
    std::map<std::string, json> details_;
    std::map<std::string, json> statuses_;
    json watchlist_ = json::array();
    size_t page_size_ = 20;
    std::chrono::milliseconds delay_{0};
};

}  // namespace brivanta::testing
