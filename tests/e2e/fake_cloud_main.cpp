// The fake cloud service as a program of its own, for the end-to-end tests of the page:
// the real window talks to it over loopback like to the real service.
//
//   fake_cloud SEED.json DIR
//
// SEED.json: {"accounts": [{"email", "password", "displayName"?, "profiles": [{"id", "name",
// "kid"?, "default"?, "pin"?, "avatar"?, "language"?}], "playlists"?: [playlist row as the
// service lists it], "resolvers"?: [ROW], "devices"?: [device entry as the service lists it]}],
// "registrationAddsDevice"?: false, "deviceLimit"?: N,
// "tmdb"?: {PATH: BODY, ...}, "tmdbDown"?: true, "tmdbLate"?: {PATH: MS},
// "addons"?: [{"name", "type"? ("stream"), "replies": {target: JSON reply}, "failing"?: {target: status}}],
// "debrid"?: {PROVIDER: BODY, ...}, "late"?: {"METHOD PATH": MS}}
// (false: device registrations are answered but add no device; N: a device the account does not
// list is refused with 403 while it lists N devices or more). With "tmdb" a fake TMDB answers
// each PATH (after "/3/", without the query) with its BODY on both API bases and serves images;
// the BODY of a "movie/ID" or "tv/ID" PATH is also the name and poster the account watchlist
// lists the title with;
// "tmdbDown" makes every TMDB request fail; "tmdbLate" answers every request of PATH MS late. "resolvers" are the account's debrid resolver rows;
// with "debrid" a fake debrid service answers every request to PROVIDER ("easydebrid", …) with
// its BODY. With "late" the first cloud request of METHOD and PATH is answered MS late. Each of "addons" is a loopback add-on server whose
// package row the synchronised add-on list of every account answers. "iptv"?: {"panel":
// {ACTION: BODY}, "files": {PATH: TEXT}, "delays"?: {PATH: MS}, "clip": FILE} starts a loopback
// Xtream panel: "/player_api.php?action=ACTION" answers BODY ("" is the account information),
// every "/live/..." stream path the bytes of FILE, other paths their TEXT (the guide), after
// MS when a delay is given; with "trickle": PREFIX every path under PREFIX answers an M3U body
// that trickles for minutes; "{iptv}" in any text of the playlist rows and of the files
// becomes the panel's origin. The program writes
// DIR/endpoints.json for BRIVANTA_ENDPOINTS_FILE, prints one JSON line {"origin", "endpoints",
// "iptv" (the panel's origin, with an "iptv" seed)},
// then answers one line per
// command read from its standard input:
//   account EMAIL         → the stored account as JSON ({} when unknown), with "watchlist"
//                           ({"id", "type", "ids"} of each entry) and "playback" (the bodies
//                           of the playback progress posts)
//   forget-devices EMAIL  → drops the account's devices, as another device's "Remove" does; {}
//   expire-tokens         → every access token issued so far is refused from now on, as when
//                           they expire; their refresh tokens still renew them; {}
//   slow-next METHOD PATH MS → the next METHOD request to PATH is answered MS ms late; {}
//   down PREFIX STATUS    → every cloud request whose path starts with PREFIX answers STATUS
//                           (a refusal envelope) from now on; STATUS 0 ends it; {}
//   requests METHOD PREFIX → {"count": the recorded METHOD requests whose path starts with PREFIX}
//   addon-reply N TARGET JSON → add-on N (seed order) answers TARGET with JSON from now on; {}
//   live-sync EMAIL       → {"entries": the playlist sync record's entries, "posts": writes}
//   live-sync-set EMAIL ENTRIES → replaces the record's entries (a JSON list), as another
//                           device's write does; {}
// and ends when its standard input closes.
//
// A seed {"addonsWorld": {"email", "password"}} starts the add-on screens' world instead: the
// cloud fake with the add-on lists, resolver and tracker rows, one account holding a legacy
// add-on row (id 41, "Legacy") whose manifest a plain-http add-on server serves, and the debrid
// account endpoints (every key valid, user "e2e-user"). The first line then also carries
// "legacyManifest"; the one command is
//   addons EMAIL          → {"thirdparties", "sync", "resolvers"} of the account
//
// A seed {"settingsWorld": {"email", "password"}} starts the settings and media-sources world:
// the cloud fake (one account, profile "p-main") with the add-on, resolver, playlist and
// tracker routes; a TLS stream add-on (its manifest under "addonManifest", its certificate
// trusted through the endpoints file); the debrid key checks, where Real-Debrid takes every
// key and AllDebrid refuses every key; an Xtream panel ("xtreamPanel", any login) and Trakt
// with a device sign-in that is approved at once (user code "E2E-CODE"). The first line then
// also carries "addonManifest" and "xtreamPanel"; the one command is
//   state EMAIL           → {"sync", "resolvers", "playlists", "metadatas"} of the account

#include <chrono>
#include <fstream>
#include <map>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>
#include <optional>
#include <string>
#include <thread>

#include "core/files.h"
#include "core/json.h"
#include "cloud/endpoints.h"
#include "fakes/fake_account.h"
#include "fakes/fake_addons.h"
#include "fakes/fake_addons_cloud.h"
#include "fakes/fake_catalog_cloud.h"
#include "fakes/fake_cloud.h"
#include "fakes/fake_debrid.h"
#include "fakes/fake_tmdb.h"
#include "fakes/fake_trakt_simkl.h"
#include "fakes/iptv_server.h"
#include "fakes/tls_loopback.h"

using brivanta::json;
using brivanta::testing::FakeAccount;
using brivanta::testing::FakeAccountService;
using brivanta::testing::FakeProfile;
using brivanta::testing::FakeTmdb;

namespace {

std::optional<std::string> text_of(const json& o, const char* key) {
    if (o.contains(key) && o[key].is_string()) return o[key].get<std::string>();
    return std::nullopt;
}

FakeProfile profile_of(const json& p) {
    FakeProfile out;
    out.id = p.value("id", "");
    out.name = p.value("name", "");
    out.kid = p.value("kid", false);
    out.is_default = p.value("default", false);
    out.pin = text_of(p, "pin");
    out.language = text_of(p, "language");
    out.avatar = text_of(p, "avatar");
    return out;
}

// The service's meta object of a title from its TMDB reply: name, poster and background.
json title_meta(const json& body, const std::string& type, const std::string& images) {
    json meta{{"type", type == "tv" ? "series" : "movie"}};
    if (auto name = text_of(body, type == "tv" ? "name" : "title")) meta["name"] = *name;
    if (auto poster = text_of(body, "poster_path")) meta["poster"] = images + "/t/p/w500" + *poster;
    if (auto backdrop = text_of(body, "backdrop_path")) meta["background"] = images + "/t/p/w1280" + *backdrop;
    if (auto overview = text_of(body, "overview")) meta["description"] = *overview;
    return meta;
}

json account_json(const FakeAccount& a) {
    if (a.email.empty()) return json::object();
    json profiles = json::array();
    for (const auto& p : a.profiles) {
        profiles.push_back({{"id", p.id},
                            {"name", p.name},
                            {"kid", p.kid},
                            {"default", p.is_default},
                            {"pin", p.pin ? json(*p.pin) : json(nullptr)},
                            {"avatar", p.avatar ? json(*p.avatar) : json(nullptr)}});
    }
    json watchlist = json::array();
    for (size_t i = 0; i < a.watchlist.size(); ++i) {
        const json& b = a.watchlist[i];
        watchlist.push_back({{"id", i < a.watchlist_ids.size() ? a.watchlist_ids[i] : ""},
                             {"type", b.is_object() ? b.value("type", "") : ""},
                             {"ids", b.is_object() ? b.value("ids", json::object()) : json::object()}});
    }
    return {{"email", a.email},         {"profiles", profiles},  {"devices", a.devices},
            {"watchlist", watchlist},   {"playback", a.playback}};
}

// Points every debrid service's API base of an endpoints record at the debrid fake.
void point_debrid_at(json& endpoints, const brivanta::testing::FakeDebrid& debrid) {
    const std::pair<const char*, const char*> keys[] = {
        {"realDebrid", "realdebrid"}, {"allDebrid", "alldebrid"},   {"premiumize", "premiumize"},
        {"debridLink", "debridlink"}, {"easyDebrid", "easydebrid"}, {"offcloud", "offcloud"},
        {"debrider", "debrider"},     {"torbox", "torbox"}};
    for (const auto& [key, provider] : keys) endpoints[key] = debrid.base(provider);
}

// `value` with every "{iptv}" in its texts replaced by `origin`.
json with_origin(json value, const std::string& origin) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (size_t at = text.find("{iptv}"); at != std::string::npos; at = text.find("{iptv}", at + origin.size()))
            text.replace(at, 6, origin);
        return text;
    }
    if (value.is_structured())
        for (auto& member : value) member = with_origin(member, origin);
    return value;
}

// The loopback Xtream panel of an "iptv" seed, serving from its own thread.
// The panel's plain files by path; a test replaces one while the program runs ("iptv-file").
struct PanelFiles {
    std::mutex mutex;
    std::map<std::string, std::string> bodies;
};

std::unique_ptr<brivanta::testing::FakeIptvServer> start_panel(const json& iptv,
                                                               const std::shared_ptr<PanelFiles>& shared) {
    auto panel = std::make_unique<brivanta::testing::FakeIptvServer>();
    auto bodies = std::make_shared<std::map<std::string, std::string>>();
    const json panel_seed = iptv.value("panel", json::object());
    for (const auto& [action, body] : panel_seed.items())
        (*bodies)[action] = body.is_string() ? body.get<std::string>() : body.dump();
    auto files = shared;
    const json files_seed = iptv.value("files", json::object());
    for (const auto& [path, text] : files_seed.items())
        if (text.is_string()) files->bodies[path] = with_origin(text, panel->url()).get<std::string>();
    auto delays = std::make_shared<std::map<std::string, int>>();
    const json delays_seed = iptv.value("delays", json::object());
    for (const auto& [path, ms] : delays_seed.items())
        if (ms.is_number_integer()) (*delays)[path] = ms.get<int>();
    auto clip = std::make_shared<std::string>();
    if (auto bytes = brivanta::read_file(iptv.value("clip", ""))) *clip = std::move(*bytes);
    panel->server().Get("/player_api.php", [bodies](const httplib::Request& req, httplib::Response& res) {
        auto it = bodies->find(req.has_param("action") ? req.get_param_value("action") : "");
        if (it == bodies->end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/json");
    });
    panel->server().Get(R"(/live/.*)", [clip](const httplib::Request&, httplib::Response& res) {
        res.set_content(*clip, "video/x-matroska");
    });
    // Every path under the "trickle" prefix answers an M3U body a line at a time, five lines a
    // second, for ten minutes: an import of it stays in its download until it is stopped.
    if (const std::string trickle = iptv.value("trickle", ""); !trickle.empty())
        panel->server().Get(trickle + ".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/x-mpegurl", [](size_t, httplib::DataSink& sink) {
                const std::string head = "#EXTM3U\n";
                if (!sink.write(head.data(), head.size())) return false;
                for (int i = 0; i < 3000; ++i) {
                    std::string line = "#EXTINF:-1 group-title=\"Slow\",Slow " + std::to_string(i) + "\nhttp://127.0.0.1/" +
                                       std::to_string(i) + ".ts\n";
                    if (!sink.write(line.data(), line.size())) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                sink.done();
                return true;
            });
        });
    panel->server().Get(R"(/.*)", [files, delays](const httplib::Request& req, httplib::Response& res) {
        if (auto d = delays->find(req.path); d != delays->end())
            std::this_thread::sleep_for(std::chrono::milliseconds(d->second));
        std::scoped_lock lock(files->mutex);
        auto it = files->bodies.find(req.path);
        if (it == files->bodies.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/xml");
    });
    return panel;
}

int run_addons_world(const json& world, const std::string& dir) {
    using namespace brivanta::testing;
    std::string email = world.value("email", "");
    FakeCloud cloud(false);
    FakeCatalogCloud catalog(cloud);
    FakeAddonsCloud routes(cloud);
    FakeDebrid debrid;
    FakeAddonServer legacy;
    cloud.add_account(email, world.value("password", ""), "E2E");
    legacy.set_manifest({{"id", "org.legacy"}, {"name", "Legacy"}, {"resources", {"stream"}}, {"idPrefixes", {"tt"}}});
    cloud.edit([&](FakeCloudState& st) {
        st.account(email)->thirdparties =
            json::array({{{"id", 41}, {"name", "Legacy"}, {"manifest", legacy.manifest_url()}, {"is_active", true}}});
        return 0;
    });
    for (const char* p : {"realdebrid", "alldebrid", "premiumize", "torbox", "debridlink", "easydebrid", "offcloud",
                          "debrider"})
        debrid.set(p, 200, R"({"success":true,"status":"success","username":"e2e-user"})");

    json endpoints = brivanta::cloud::endpoints_pointing_at(cloud.origin());
    point_debrid_at(endpoints, debrid);
    std::string path = dir + "/endpoints.json";
    if (!brivanta::write_file_atomic(path, endpoints.dump())) {
        std::cerr << "fake_cloud: cannot write " << path << "\n";
        return 2;
    }
    std::cout << json{{"origin", cloud.origin()}, {"endpoints", path}, {"legacyManifest", legacy.manifest_url()}}.dump()
              << std::endl;
    const std::string addons = "addons ";
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind(addons, 0) != 0) {
            std::cout << json{{"error", "unknown command"}}.dump() << std::endl;
            continue;
        }
        std::string who = line.substr(addons.size());
        json state = cloud.edit([&](FakeCloudState& st) {
            CloudAccount* a = st.account(who);
            return a ? json{{"thirdparties", a->thirdparties}, {"sync", a->sync_thirdparties}} : json::object();
        });
        if (!state.empty()) state["resolvers"] = routes.resolvers(who);
        std::cout << state.dump() << std::endl;
    }
    return 0;
}

int run_settings_world(const json& world, const std::string& dir) {
    using namespace brivanta::testing;
    std::string email = world.value("email", "");
    FakeCloud cloud(false);
    FakeCatalogCloud catalog(cloud);
    FakeAddonsCloud routes(cloud);
    FakeTraktSimkl trackers(cloud);
    FakeDebrid debrid;
    FakeAddonServer addon(FakeAddonServer::Tls::On);
    FakeIptvServer panel;
    cloud.add_account(email, world.value("password", ""), "E2E");
    addon.set_manifest({{"id", "org.e2e.streams"},
                        {"version", "1.2.0"},
                        {"name", "E2E Streams"},
                        {"description", "Streams for the end-to-end tests"},
                        {"resources", {"stream"}},
                        {"types", {"movie", "series"}},
                        {"idPrefixes", {"tt"}}});
    debrid.set("realdebrid", 200, R"({"success":true,"status":"success","username":"e2e-user"})");
    debrid.set("alldebrid", 200, R"({"status":"error","error":{"code":"AUTH_BAD_APIKEY","message":"The auth apikey is invalid"}})");
    trackers.approve_device_login("E2E-CODE");

    // Playlists: a creation is stored with the next id; a role change updates the stored record.
    int64_t next_playlist = 70;
    cloud.on("POST", "/api/account/playlists", [&](const CloudRequest& r) {
        json body = r.json_body();
        int64_t id = cloud.edit([&](FakeCloudState& st) {
            body["xcapi_id"] = next_playlist;
            st.account(email)->playlists.push_back(body);
            return next_playlist++;
        });
        return FakeReply::ok(json{{"xcapi_id", id}});
    });
    cloud.on("PUT", "/api/account/playlists/{}/media", [&](const CloudRequest& r) {
        int64_t id = std::stoll(r.segments.at(3));
        json body = r.json_body();
        cloud.edit([&](FakeCloudState& st) {
            for (auto& rec : st.account(email)->playlists)
                if (rec.value("xcapi_id", int64_t{0}) == id) rec.update(body);
            return 0;
        });
        return FakeReply::ok_without_data();
    });
    // The panel takes any login; its lists are empty and its guide has no programmes.
    panel.server().Get("/player_api.php", [](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("action")) {
            res.set_content("[]", "application/json");
            return;
        }
        json info = {{"user_info", {{"auth", 1}, {"status", "Active"}, {"exp_date", nullptr}, {"max_connections", "1"},
                                    {"allowed_output_formats", {"ts", "m3u8"}}}},
                     {"server_info", {{"timezone", "UTC"}}}};
        res.set_content(info.dump(), "application/json");
    });
    panel.server().Get("/xmltv.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<?xml version=\"1.0\"?><tv></tv>", "application/xml");
    });

    json endpoints = brivanta::cloud::endpoints_pointing_at(cloud.origin());
    endpoints["realDebrid"] = debrid.base("realdebrid");
    endpoints["allDebrid"] = debrid.base("alldebrid");
    endpoints["traktApi"] = trackers.peer.origin() + "/trakt/";
    endpoints["simklApi"] = trackers.peer.origin() + "/simkl/";
    endpoints["trustedCaFile"] = test_certificate().ca_file;
    std::string path = dir + "/endpoints.json";
    if (!brivanta::write_file_atomic(path, endpoints.dump())) {
        std::cerr << "fake_cloud: cannot write " << path << "\n";
        return 2;
    }
    std::cout << json{{"origin", cloud.origin()},
                      {"endpoints", path},
                      {"addonManifest", addon.manifest_url()},
                      {"xtreamPanel", panel.url()}}
                     .dump()
              << std::endl;
    const std::string state = "state ";
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind(state, 0) != 0) {
            std::cout << json{{"error", "unknown command"}}.dump() << std::endl;
            continue;
        }
        std::string who = line.substr(state.size());
        json answer = cloud.edit([&](FakeCloudState& st) {
            CloudAccount* a = st.account(who);
            return a ? json{{"sync", a->sync_thirdparties}, {"playlists", a->playlists}} : json::object();
        });
        if (!answer.empty()) {
            answer["resolvers"] = routes.resolvers(who);
            answer["metadatas"] = trackers.rows();
        }
        std::cout << answer.dump() << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fake_cloud SEED.json DIR\n";
        return 2;
    }
    auto seed_text = brivanta::read_file(argv[1]);
    if (!seed_text) {
        std::cerr << "fake_cloud: cannot read " << argv[1] << ": " << seed_text.error() << "\n";
        return 2;
    }
    json seed = json::parse(*seed_text, nullptr, false);
    if (!seed.is_object()) {
        std::cerr << "fake_cloud: the seed is not a JSON object\n";
        return 2;
    }

    if (seed.contains("addonsWorld")) return run_addons_world(seed["addonsWorld"], argv[2]);
    if (seed.contains("settingsWorld")) return run_settings_world(seed["settingsWorld"], argv[2]);

    std::unique_ptr<brivanta::testing::FakeIptvServer> panel;
    auto panel_files = std::make_shared<PanelFiles>();
    if (seed.contains("iptv") && seed["iptv"].is_object()) panel = start_panel(seed["iptv"], panel_files);

    FakeAccountService service;
    for (const json& a : seed.value("accounts", json::array())) {
        FakeAccount account;
        account.email = a.value("email", "");
        account.password = a.value("password", "");
        account.display_name = text_of(a, "displayName");
        for (const json& p : a.value("profiles", json::array())) account.profiles.push_back(profile_of(p));
        for (const json& row : a.value("playlists", json::array()))
            account.playlists.push_back(panel ? with_origin(row, panel->url()) : row);
        for (const json& r : a.value("resolvers", json::array())) account.resolvers.push_back(r);
        for (const json& d : a.value("devices", json::array())) account.devices.push_back(d);
        service.add_account(std::move(account));
    }

    service.set_registration_adds_device(seed.value("registrationAddsDevice", true));
    service.set_device_limit(seed.value("deviceLimit", size_t{0}));

    // "late"?: {"METHOD PATH": MS}: the first request with that method and path is answered
    // MS milliseconds late; the ones after it at once.
    auto late = std::make_shared<std::map<std::string, int>>();
    const json late_seed = seed.value("late", json::object());
    for (const auto& [request, ms] : late_seed.items())
        if (ms.is_number_integer()) (*late)[request] = ms.get<int>();
    if (!late->empty()) {
        auto late_lock = std::make_shared<std::mutex>();
        service.intercept([late, late_lock](const brivanta::testing::RecordedRequest& req, httplib::Response&) {
            int ms = 0;
            {
                std::scoped_lock lock(*late_lock);
                auto found = late->find(req.method + " " + req.path);
                if (found != late->end()) {
                    ms = found->second;
                    late->erase(found);
                }
            }
            if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return false;
        });
    }

    std::vector<std::unique_ptr<brivanta::testing::FakeAddonServer>> addons;
    json packages = json::array();
    for (const json& a : seed.value("addons", json::array())) {
        auto server = std::make_unique<brivanta::testing::FakeAddonServer>();
        const json replies = a.value("replies", json::object());
        for (const auto& [target, reply] : replies.items()) server->set(target, reply);
        const json failing = a.value("failing", json::object());
        for (const auto& [target, status] : failing.items())
            server->set_raw(target, "down", status.get<int>(), "text/plain");
        packages.push_back({{"type", a.value("type", "stream")},
                            {"url", server->package_url()},
                            {"query", {{"movie", "movie/%keywords"}, {"series", "series/%keywords:%season:%episode"}}},
                            {"keywords", {"imdb"}},
                            {"name", a.value("name", "Addon")}});
        addons.push_back(std::move(server));
    }
    for (const json& a : seed.value("accounts", json::array()))
        service.edit_account(a.value("email", ""), [&](FakeAccount& account) {
            account.sync_thirdparties.assign(packages.begin(), packages.end());
        });

    std::string endpoints = service.endpoints_file(argv[2]);
    json overrides = {{"cloud", service.origin()}};
    std::unique_ptr<brivanta::testing::FakeDebrid> debrid;
    if (seed.contains("debrid") && seed["debrid"].is_object()) {
        debrid = std::make_unique<brivanta::testing::FakeDebrid>();
        point_debrid_at(overrides, *debrid);
        for (const auto& [provider, body] : seed["debrid"].items()) debrid->set(provider, 200, body.dump());
    }
    std::unique_ptr<FakeTmdb> tmdb;
    if (seed.contains("tmdb") && seed["tmdb"].is_object()) {
        tmdb = std::make_unique<FakeTmdb>();
        for (const auto& [path, body] : seed["tmdb"].items()) {
            tmdb->reply(path, body);
            // A title's own reply also gives the account watchlist's listing its name and poster.
            auto slash = path.find('/');
            std::string type = path.substr(0, slash);
            std::string id = slash == std::string::npos ? "" : path.substr(slash + 1);
            if ((type == "movie" || type == "tv") && !id.empty() && id.find_first_not_of("0123456789") == std::string::npos &&
                body.is_object())
                service.set_title_meta(type, id, title_meta(body, type, tmdb->image_base()));
        }
        const json tmdb_late = seed.value("tmdbLate", json::object());
        for (const auto& [path, ms] : tmdb_late.items())
            if (ms.is_number_integer()) tmdb->delay(path, std::chrono::milliseconds(ms.get<int>()));
        if (seed.value("tmdbDown", false)) {
            tmdb->fail_base(FakeTmdb::Base::Api, 503);
            tmdb->fail_base(FakeTmdb::Base::Alt, 503);
        }
        overrides["tmdbApi"] = tmdb->api_base();
        overrides["tmdbApiAlt"] = tmdb->alt_base();
        overrides["tmdbImages"] = tmdb->image_base();
    }
    std::ofstream(endpoints) << overrides.dump();
    json first{{"origin", service.origin()}, {"endpoints", endpoints}};
    if (panel) first["iptv"] = panel->url();
    std::cout << first.dump() << std::endl;

    // One request answered late at a time ("slow-next"): it waits before the fake handles it,
    // so its answer tells the account as it is when the wait ends.
    struct SlowNext {
        std::mutex mutex;
        std::string method, path;
        int ms = 0;
    };
    auto slow = std::make_shared<SlowNext>();
    // Requests under one path prefix answered with a failing status ("down"), as an outage of
    // one part of the service.
    struct Down {
        std::mutex mutex;
        std::string prefix;
        int status = 0;
    };
    auto down = std::make_shared<Down>();
    service.intercept([slow, down](const brivanta::testing::RecordedRequest& r, httplib::Response& res) {
        int wait = 0;
        {
            std::scoped_lock lock(slow->mutex);
            if (slow->ms > 0 && r.method == slow->method && r.path == slow->path) std::swap(wait, slow->ms);
        }
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        std::scoped_lock lock(down->mutex);
        if (down->status <= 0 || r.path.rfind(down->prefix, 0) != 0) return false;
        res.status = down->status;
        res.set_content(json{{"success", false}, {"data", nullptr}, {"message", "Service Unavailable"}}.dump(), "application/json");
        return true;
    });

    for (std::string line; std::getline(std::cin, line);) {
        const std::string slow_next = "slow-next ";
        const std::string requests = "requests ";
        const std::string down_line = "down ";
        const std::string addon_reply = "addon-reply ";
        if (line.rfind(addon_reply, 0) == 0) {
            std::istringstream words(line.substr(addon_reply.size()));
            size_t index = 0;
            std::string target, body;
            words >> index >> target;
            std::getline(words >> std::ws, body);
            auto reply = json::parse(body, nullptr, false);
            if (index < addons.size() && !reply.is_discarded()) addons[index]->set(target, reply);
            std::cout << json::object().dump() << std::endl;
            continue;
        }
        const std::string iptv_file = "iptv-file ";
        // "iptv-file PATH JSON-TEXT": the panel answers PATH with that text from now on.
        if (line.rfind(iptv_file, 0) == 0) {
            std::string rest = line.substr(iptv_file.size());
            size_t blank = rest.find(' ');
            std::string path = rest.substr(0, blank);
            json text = json::parse(blank == std::string::npos ? "\"\"" : rest.substr(blank + 1), nullptr, false);
            {
                std::scoped_lock lock(panel_files->mutex);
                panel_files->bodies[path] = text.is_string() ? text.get<std::string>() : "";
            }
            std::cout << json::object().dump() << std::endl;
            continue;
        }
        if (line.rfind(down_line, 0) == 0) {
            std::istringstream words(line.substr(down_line.size()));
            std::scoped_lock lock(down->mutex);
            words >> down->prefix >> down->status;
            std::cout << json::object().dump() << std::endl;
            continue;
        }
        if (line.rfind(slow_next, 0) == 0) {
            std::istringstream words(line.substr(slow_next.size()));
            std::scoped_lock lock(slow->mutex);
            words >> slow->method >> slow->path >> slow->ms;
            std::cout << json::object().dump() << std::endl;
            continue;
        }
        if (line.rfind(requests, 0) == 0) {
            std::istringstream words(line.substr(requests.size()));
            std::string method, prefix;
            words >> method >> prefix;
            int count = 0;
            for (const auto& r : service.requests())
                if (r.method == method && r.path.rfind(prefix, 0) == 0) ++count;
            std::cout << json{{"count", count}}.dump() << std::endl;
            continue;
        }
        const std::string account = "account ";
        const std::string forget = "forget-devices ";
        const std::string live_sync = "live-sync ";
        const std::string live_sync_set = "live-sync-set ";
        if (line.rfind(live_sync_set, 0) == 0) {
            std::string rest = line.substr(live_sync_set.size());
            std::string email = rest.substr(0, rest.find(' '));
            json entries = json::parse(rest.substr(std::min(rest.size(), email.size() + 1)), nullptr, false);
            if (entries.is_array())
                service.edit_account(email, [&](FakeAccount& a) { a.playlist_sync.assign(entries.begin(), entries.end()); });
            std::cout << (entries.is_array() ? json::object() : json{{"error", "entries are not a list"}}).dump() << std::endl;
        } else if (line.rfind(live_sync, 0) == 0) {
            FakeAccount a = service.account(line.substr(live_sync.size()));
            std::cout << json{{"entries", a.playlist_sync}, {"posts", a.playlist_sync_posts}}.dump() << std::endl;
        } else if (line.rfind(account, 0) == 0) {
            std::cout << account_json(service.account(line.substr(account.size()))).dump() << std::endl;
        } else if (line == "expire-tokens") {
            service.expire_access_tokens();
            std::cout << json::object().dump() << std::endl;
        } else if (line.rfind(forget, 0) == 0) {
            service.edit_account(line.substr(forget.size()), [](FakeAccount& a) { a.devices.clear(); });
            std::cout << json::object().dump() << std::endl;
        } else
            std::cout << json{{"error", "unknown command"}}.dump() << std::endl;
    }
    return 0;
}
