#include "import/playlist_info.h"

#include "dispatch/args.h"

#include "iptv/m3u.h"
#include "iptv/m3u_download.h"
#include "iptv/records.h"
#include "iptv/xtream.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "import/import_jobs.h"
#include "iptv/local_playlists.h"

namespace brivanta::import {

namespace {

const json* object_member(const json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const json* v) {
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// An integer written without fraction or exponent, or a text that is wholly one.
std::optional<int64_t> expiry_of(const json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        if (v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(v->get<uint64_t>());
    }
    if (v->is_string()) return parse_decimal_i64(v->get_ref<const std::string&>());
    return std::nullopt;
}

// The civil date of a day count since 1970-01-01.
void civil_from_days(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = y + (month <= 2 ? 1 : 0);
}

std::string pad(int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
    return (value < 0 ? "-" : "") + digits;
}

Result<PlaylistInfo> local_info(int64_t id) {
    auto rows = iptv::load_local_playlist_index();
    auto it = std::find_if(rows.begin(), rows.end(), [&](const iptv::LocalPlaylistRow& r) { return r.id == id; });
    if (it == rows.end()) return fail("Local playlist id=" + std::to_string(id) + " not found");
    BRV_TRY(std::string text, iptv::read_local_playlist_file(id));
    BRV_TRY(iptv::ParsedM3u parsed, iptv::parse_m3u(std::move(text)));
    PlaylistInfo info;
    info.id = id;
    info.name = it->name;
    info.playlist_type = "m3u_local";
    info.is_primary_live_tv = it->is_primary_live_tv;
    info.enabled_as_media_source = it->enabled_as_media_source;
    info.detail = "On this device · " + std::to_string(parsed.entries.size()) + " entries · " +
                  std::to_string(parsed.skipped) + " skipped";
    return info;
}

}  // namespace

std::string expiry_label(int64_t t) {
    if (t <= 0) return "unknown";
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(t / 86400, year, month, day);
    return pad(year, 4) + "-" + pad(month, 2) + "-" + pad(day, 2) + " (approx UTC)";
}

std::string base_url_hint(std::string_view base_url) {
    std::string_view head = base_url.substr(0, base_url.find('?'));
    std::string hint(head);
    // User information ("name:password@") in the authority is dropped.
    if (size_t scheme = head.find("://"); scheme != std::string_view::npos) {
        size_t start = scheme + 3;
        size_t end = head.find('/', start);
        std::string_view authority = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos)
            hint = std::string(head.substr(0, start)) + std::string(head.substr(start + at + 1));
    }
    return cut_text(hint, 72);
}

void read_panel_account(const json& answer, PlaylistInfo& info) {
    if (const json* user = object_member(answer, "user_info"); user && user->is_object()) {
        info.status = text_of(object_member(*user, "status"));
        info.exp_date = expiry_of(object_member(*user, "exp_date"));
        if (info.exp_date) info.exp_date_label = expiry_label(*info.exp_date);
        if (const json* max = object_member(*user, "max_connections")) {
            std::string text = max->dump();
            size_t first = text.find_first_not_of('"');
            size_t last = text.find_last_not_of('"');
            info.max_connections = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        }
        if (const json* formats = object_member(*user, "allowed_output_formats"); formats && formats->is_array()) {
            std::vector<std::string> list;
            for (const auto& f : *formats)
                if (f.is_string()) list.push_back(f.get<std::string>());
            info.allowed_output_formats = std::move(list);
        }
    }
    if (const json* server = object_member(answer, "server_info"); server && server->is_object())
        info.timezone = text_of(object_member(*server, "timezone"));
}

ordered_json to_json(const PlaylistInfo& i) {
    ordered_json j;
    j["id"] = i.id;
    j["name"] = i.name;
    j["playlistType"] = i.playlist_type;
    j["isPrimaryLiveTv"] = i.is_primary_live_tv;
    j["enabledAsMediaSource"] = i.enabled_as_media_source;
    j["baseUrlHint"] = value_or_null(i.base_url_hint);
    j["status"] = value_or_null(i.status);
    j["expDate"] = value_or_null(i.exp_date);
    j["expDateLabel"] = value_or_null(i.exp_date_label);
    j["maxConnections"] = value_or_null(i.max_connections);
    j["allowedOutputFormats"] = value_or_null(i.allowed_output_formats);
    j["timezone"] = value_or_null(i.timezone);
    j["detail"] = value_or_null(i.detail);
    j["error"] = value_or_null(i.error);
    return j;
}

Result<PlaylistInfo> playlist_info(const cloud::CloudClient& cloud, int64_t id) {
    if (id == 0) return fail("Invalid playlist id");
    if (id < 0) return local_info(id);
    BRV_TRY(PlaylistImportConfig config, load_import_config(cloud, id));
    const iptv::PlaylistSource& source = config.source;
    PlaylistInfo info;
    info.id = id;
    info.name = source.name;
    info.playlist_type = source.playlist_type;
    info.is_primary_live_tv = config.is_primary_live_tv;
    info.enabled_as_media_source = config.enabled_as_media_source;
    info.base_url_hint = base_url_hint(source.base_url);
    if (iptv::is_generic_m3u(source.playlist_type)) {
        info.base_url_hint = iptv::playlist_url_hint(source.base_url);
        auto text = iptv::download_m3u(*cloud.http, source.base_url);
        if (!text) {
            info.error = text.error();
            return info;
        }
        auto parsed = iptv::parse_m3u(std::move(*text));
        if (!parsed) {
            info.error = parsed.error();
            return info;
        }
        info.detail = "M3U · " + std::to_string(parsed->entries.size()) + " entries · " +
                      std::to_string(parsed->skipped) + " skipped";
        return info;
    }
    std::string base = source.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    net::HttpRequest request;
    request.url = base + "/player_api.php?username=" + iptv::percent_encode(source.username) +
                  "&password=" + iptv::percent_encode(source.password);
    // The account information is a few hundred bytes.
    request.max_body_bytes = size_t{1} << 20;
    request.body_name = "Panel answer";
    BRV_TRY(net::HttpResponse response, cloud.http->send(request));
    if (response.status < 200 || response.status > 299) {
        info.error = "player_api HTTP " + std::to_string(response.status);
        return info;
    }
    auto answer = parse_remote_json(response.body);
    if (!answer) {
        info.error = "Invalid JSON from panel";
        return info;
    }
    read_panel_account(*answer, info);
    return info;
}

}  // namespace brivanta::import
