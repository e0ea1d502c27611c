// The world of an IPTV import test: a private home, the fake cloud service with a signed-in
// account whose playlist rows the test sets, a loopback host that plays an Xtream Codes panel
// (player_api.php, xmltv.php) and serves M3U lists and XMLTV guides, and the events the
// program sends. Imports run inline, so a started job has finished when the start answers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "core/files.h"
#include "fakes/fake_cloud.h"
#include "fakes/iptv_server.h"
#include "fakes/recorded_sink.h"
#include "import/import_jobs.h"
#include "store/vault.h"
#include "support/test_support.h"

namespace brivanta::testing {

// A guide time "YYYYMMDDhhmmss +0000".
inline std::string guide_time(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
    return buf;
}

// A guide of programmes for `channels`, one per hour from an hour ago for `hours` hours.
inline std::string guide_for(const std::vector<std::string>& channels, int64_t now, int hours = 14) {
    std::string doc = "<?xml version=\"1.0\"?>\n<tv>\n";
    for (const auto& c : channels)
        for (int h = -1; h < hours; ++h)
            doc += "<programme start=\"" + guide_time(now + h * 3600) + "\" stop=\"" +
                   guide_time(now + (h + 1) * 3600) + "\" channel=\"" + c + "\"><title>" + c + " " +
                   std::to_string(h) + "</title></programme>\n";
    return doc + "</tv>\n";
}

class IptvWorld : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeCloud cloud;
    std::shared_ptr<const cloud::CloudClient> client = cloud::make_cloud_client().value();
    FakeIptvServer host;
    RecordedEvents events;
    // Panel answers by action ("" for the account info), as raw bodies.
    std::map<std::string, std::pair<int, std::string>> panel;
    std::map<std::string, std::string> files;  // path -> body for plain GETs (M3U, guides)
    // Asked first for every panel request (under the lock); answers true when it answered.
    std::function<bool(const httplib::Request&, httplib::Response&)> panel_hook;
    std::mutex mutex;

    IptvWorld() {
        host.server().Get("/player_api.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(mutex);
            if (panel_hook && panel_hook(req, res)) return;
            std::string action = req.has_param("action") ? req.get_param_value("action") : "";
            auto it = panel.find(action);
            if (it == panel.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/json");
        });
        host.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(mutex);
            auto it = files.find(req.path);
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        cloud.add_account("a@b.c", "pw", "Ann");
        FakeTokens t = cloud.issue_tokens("a@b.c", "p1");
        store::StoredSession s;
        s.email = "a@b.c";
        s.access_token = t.access_token;
        s.refresh_token = t.refresh_token;
        s.profile_id = "p1";
        EXPECT_TRUE(store::save_session(s).ok());
    }

    void set_panel(const std::string& action, std::string body, int status = 200) {
        std::lock_guard<std::mutex> g(mutex);
        panel[action] = {status, std::move(body)};
    }
    void set_file(const std::string& path, std::string body) {
        std::lock_guard<std::mutex> g(mutex);
        files[path] = std::move(body);
    }
    void set_playlists(json rows) {
        cloud.edit([&](FakeCloudState& st) { st.account("a@b.c")->playlists = std::move(rows); });
    }
    // An Xtream playlist row on the fake host.
    json xtream_row(int64_t id, bool primary, bool media) const {
        return json{{"xcapi_id", id}, {"name_collection", "Panel " + std::to_string(id)}, {"url", host.url()},
                    {"username", "user"}, {"password", "p@ss"}, {"playlist_type", "xc_api"},
                    {"is_primary_live_tv", primary}, {"enabled_as_media_source", media}, {"is_active", true}};
    }
    json m3u_row(int64_t id, const std::string& path, bool primary, bool media) const {
        return json{{"xcapi_id", id}, {"name_collection", "List " + std::to_string(id)}, {"url", host.url(path)},
                    {"playlist_type", "generic_m3u"}, {"is_primary_live_tv", primary},
                    {"enabled_as_media_source", media}, {"is_active", true}};
    }

    // Starts an import that runs inline.
    Result<std::string> run_import(int64_t id, std::string_view mode, import::ImportOrigin origin = import::ImportOrigin::page,
                                   import::ImportTiming timing = {}) {
        timing.spawn = [](std::function<void()> body) { body(); };
        return import::start_playlist_import(client, id, mode, origin, timing);
    }

    std::vector<json> progress() const {
        std::vector<json> out;
        for (const auto& e : events.events())
            if (e.name == "playlist-import-progress") out.push_back(e.payload);
        return out;
    }
    size_t count_events(const std::string& name) const {
        size_t n = 0;
        for (const auto& e : events.events()) n += e.name == name;
        return n;
    }
    // "percent stage" of every progress event, in order.
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const json& p : progress()) out.push_back(std::to_string(p["percent"].get<int>()) + " " + p["stage"].get<std::string>());
        return out;
    }
    size_t panel_requests(const std::string& action) const {
        size_t n = 0;
        for (const auto& r : host.requests())
            if (r.path == "/player_api.php" && r.target.ends_with("action=" + action)) ++n;
        return n;
    }
    size_t file_requests(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : host.requests()) n += r.path == path;
        return n;
    }
};

}  // namespace brivanta::testing
