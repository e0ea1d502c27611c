#include "fakes/fake_catalog_cloud.h"

namespace brivanta::testing {

namespace {

FakeReply unauthorised() { return FakeReply::refused(401, "Invalid access token"); }

std::string query_of(const CloudRequest& r, const std::string& key) {
    auto it = r.query.find(key);
    return it == r.query.end() ? "" : it->second;
}

}  // namespace

FakeCatalogCloud::FakeCatalogCloud(FakeCloud& cloud) : cloud_(cloud) {
    auto delayed = [this](FakeReply reply) {
        std::lock_guard<std::mutex> g(mutex_);
        reply.delay = delay_;
        return reply;
    };
    cloud_.on("GET", "/api/v2/catalog/key", [this](const CloudRequest& r) {
        if (!cloud_.authorised(r)) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        return FakeReply::ok(keys_);
    });
    cloud_.on("GET", "/api/v2/catalog/key-data", [this](const CloudRequest& r) {
        if (!cloud_.authorised(r)) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        auto it = rails_.find(query_of(r, "event"));
        if (it == rails_.end()) return FakeReply::refused(404, "No such rail");
        return FakeReply::ok(it->second);
    });
    cloud_.on("GET", "/api/v1/detail/{}", [this](const CloudRequest& r) {
        if (!cloud_.authorised(r)) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        auto it = details_.find(r.segments.at(3) + ":" + query_of(r, "tmdb"));
        if (it == details_.end()) return FakeReply::refused(404, "Title not found");
        return FakeReply::ok(it->second);
    });
    cloud_.on("GET", "/api/v2/sync/watchlist", [this](const CloudRequest& r) {
        if (!cloud_.authorised(r)) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        auto it = statuses_.find(query_of(r, "type") + ":" + query_of(r, "tmdb"));
        return FakeReply::ok(it == statuses_.end() ? json{{"status", false}} : it->second);
    });
    cloud_.on("GET", "/api/v2/sync/watchlists", [this, delayed](const CloudRequest& r) {
        if (!cloud_.authorised(r)) return unauthorised();
        json page = json::array();
        size_t pages = 1;
        {
            std::lock_guard<std::mutex> g(mutex_);
            size_t n = static_cast<size_t>(std::max(1, std::atoi(query_of(r, "page").c_str())));
            pages = std::max<size_t>(1, (watchlist_.size() + page_size_ - 1) / page_size_);
            for (size_t i = (n - 1) * page_size_; i < watchlist_.size() && i < n * page_size_; ++i)
                page.push_back(watchlist_[i]);
        }
        return delayed(FakeReply::raw(200, json{{"success", true}, {"data", page}, {"total_pages", pages}}.dump()));
    });
    cloud_.on("GET", "/api/v2/account/playback/histories", [this, delayed](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        return a ? delayed(FakeReply::ok(a->histories)) : unauthorised();
    });
    cloud_.on("GET", "/api/v1/meta/watched", [this, delayed](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        return a ? delayed(FakeReply::ok(a->watched)) : unauthorised();
    });
    cloud_.on("GET", "/api/account/thirdparties", [this, delayed](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        return a ? delayed(FakeReply::ok(a->thirdparties)) : unauthorised();
    });
    cloud_.on("GET", "/api/v2/sync/thirdparties", [this, delayed](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        return a ? delayed(FakeReply::ok(a->sync_thirdparties)) : unauthorised();
    });
    cloud_.on("POST", "/api/v2/sync/thirdparties", [this, delayed](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        json body = r.json_body();
        if (!body.is_object() || !body.contains("data") || !body["data"].is_array())
            return FakeReply::refused(422, "data must be a list");
        a->sync_thirdparties = body["data"];
        return delayed(FakeReply::ok(a->sync_thirdparties));
    });
    cloud_.on("POST", "/api/account/thirdparties", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        json row = r.json_body();
        row["id"] = static_cast<int64_t>(a->thirdparties.size()) + 100;
        a->thirdparties.push_back(row);
        return FakeReply::ok(row);
    });
    cloud_.on("DELETE", "/api/account/thirdparties/{}", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        json kept = json::array();
        for (const auto& row : a->thirdparties)
            if (row.contains("id") && row["id"].dump() != r.segments.at(3)) kept.push_back(row);
        a->thirdparties = kept;
        return FakeReply::raw(200, "");
    });
}

void FakeCatalogCloud::set_rail_keys(json keys) {
    std::lock_guard<std::mutex> g(mutex_);
    keys_ = std::move(keys);
}

void FakeCatalogCloud::set_rail(const std::string& event, json data) {
    std::lock_guard<std::mutex> g(mutex_);
    rails_[event] = std::move(data);
}

void FakeCatalogCloud::set_detail(const std::string& type, const std::string& tmdb, json data) {
    std::lock_guard<std::mutex> g(mutex_);
    details_[type + ":" + tmdb] = std::move(data);
}

void FakeCatalogCloud::set_watchlist_status(const std::string& type, const std::string& tmdb, json data) {
    std::lock_guard<std::mutex> g(mutex_);
    statuses_[type + ":" + tmdb] = std::move(data);
}

void FakeCatalogCloud::set_watchlist(json items, size_t page_size) {
    std::lock_guard<std::mutex> g(mutex_);
    watchlist_ = std::move(items);
    page_size_ = std::max<size_t>(1, page_size);
}

void FakeCatalogCloud::set_delay(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> g(mutex_);
    delay_ = wait;
}

}  // namespace brivanta::testing
