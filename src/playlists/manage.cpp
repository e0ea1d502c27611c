/*
 * Checks playlist addresses and logins before they are used, and builds the answer shown for them.
 * validate_playlist picks one of two paths: an M3U link is classified, downloaded, checked for its
 * header and parsed, while an Xtream login is turned into a player_api.php request whose JSON
 * answer is examined. Each step stops at the first failure, and validate_playlist turns that
 * failure into a result with ok false. Both paths fetch over the network through
 * iptv::download_m3u, so they can block.
 */
#include "playlists/manage.h"

#include <vector>

#include "core/remote_json.h"
#include "core/text.h"
#include "iptv/m3u.h"
#include "iptv/m3u_download.h"
#include "iptv/records.h"
#include "iptv/xtream.h"

namespace brivanta::playlists {

namespace {

// Empty pieces are kept: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece.
// The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

bool is_user_key(std::string_view k) { return k == "user" || k == "username"; }
bool is_pass_key(std::string_view k) { return k == "pass" || k == "password"; }

// The address of a panel, cut to `budget` bytes at a character boundary.
std::string cut_hint(std::string_view text, size_t budget) { return cut_text(text, budget); }

}  // namespace

ordered_json to_json(const PlaylistValidateResult& r) {
    ordered_json out = ordered_json::object();
    out["ok"] = r.ok;
    out["playlistType"] = r.playlist_type;
    out["baseUrlHint"] = value_or_null(r.base_url_hint);
    out["detail"] = value_or_null(r.detail);
    out["error"] = value_or_null(r.error);
    return out;
}

// Maps the accepted spellings, whatever their capitals and outer spaces, to the two names the rest
// of this code compares with: " Xtream " becomes "xc_api" and "M3U8" becomes "generic_m3u".
Result<std::string> parse_playlist_type(std::string_view text) {
    std::string word = ascii_lower(trim_space(text));
    if (word == "xc" || word == "xc_api" || word == "xtream" || word == "xtream_codes") return std::string("xc_api");
    if (word == "m3u" || word == "m3u8" || word == "generic_m3u") return std::string("generic_m3u");
    return fail("Unsupported playlist_type '" + word + "' (use xc_api or generic_m3u)");
}

// Returns the link only when it is a plain M3U address; the two login checks run before the ending
// is tested, so their more helpful messages win.
Result<std::string> classify_playlist_url(std::string_view url) {
    BRV_TRY(std::string link, iptv::validate_playlist_url(url));
    // An Xtream Codes address: the keys alone decide, their values may be empty.
    std::string lower = ascii_lower(link);
    size_t q = lower.find('?');
    // Without a '?' q is npos and the view covers the whole link.
    std::string_view path = std::string_view(lower).substr(0, q);
    if (q != std::string::npos &&
        (path.find("get.php") != std::string_view::npos || path.find("player_api.php") != std::string_view::npos)) {
        bool user = false, pass = false;
        // A query of "username=&password=" counts as both keys here, though the check further down
        // would pass over it.
        for (std::string_view field : split(std::string_view(lower).substr(q + 1), '&')) {
            std::string_view key = field.substr(0, field.find('='));
            user = user || is_user_key(key);
            pass = pass || is_pass_key(key);
        }
        if (user && pass) return fail("This link is Xtream Codes (get.php / player_api.php). Add it as Xtream, not Generic M3U.");
    }
    // A provider link carrying a login in its query.
    size_t lq = link.find('?');
    if (lq != std::string::npos) {
        std::string_view query = std::string_view(link).substr(lq + 1);
        // The fragment is cut off so that it cannot pass for a value: "pass=#top" has an empty
        // password.
        query = query.substr(0, query.find('#'));
        bool user = false, pass = false;
        for (std::string_view field : split(query, '&')) {
            size_t eq = field.find('=');
            if (eq == std::string_view::npos) continue;
            std::string key = ascii_lower(trim_space(field.substr(0, eq)));
            // Here a key counts only with a value. "list.m3u?user=a&pass=b" is refused in spite of
            // its ending, while "list.m3u?user=&pass=b" goes on to the ending check.
            if (trim_space(field.substr(eq + 1)).empty()) continue;
            user = user || is_user_key(key);
            pass = pass || is_pass_key(key);
        }
        if (user && pass) return fail("This is an Xtream provider link. Add it under XC API, Provider link.");
    }
    // The ending is tested in lower case without query and fragment, so "List.M3U8?x=1" passes;
    // the link itself is returned with its capitals and query intact.
    std::string bare = ascii_lower(std::string_view(link).substr(0, link.find_first_of("?#")));
    if (bare.ends_with(".m3u") || bare.ends_with(".m3u8")) return link;
    return fail("A generic playlist link must end in .m3u or .m3u8.");
}

// Merges the form fields with a login carried in the link: for username and password separately,
// the typed field wins and the link's query fills a gap. All three parts must be non-empty in the
// end.
Result<XtreamLogin> resolve_xtream_login(std::string_view url, std::string_view username, std::string_view password) {
    BRV_CHECK(iptv::validate_playlist_url(url));
    iptv::XtreamAddress address = iptv::normalize_xtream_url(url, std::nullopt);
    auto pick = [](std::string_view field, const std::optional<std::string>& query) {
        // A field holding only spaces counts as not filled in.
        std::string_view trimmed = trim_space(field);
        if (!trimmed.empty()) return std::string(trimmed);
        return query.value_or("");
    };
    XtreamLogin login{address.base, pick(username, address.username), pick(password, address.password)};
    if (login.server.empty() || login.username.empty() || login.password.empty())
        return fail("Xtream needs a server address plus username and password. A provider link must include both.");
    return login;
}

// The vod_catalog flag matters only for "xc_api"; any other type is stored as "generic_m3u".
std::string stored_playlist_type(std::string_view type, bool vod_catalog) {
    if (type == "xc_api") return vod_catalog ? "vod" : "xc_api";
    return "generic_m3u";
}

Status check_m3u_text(std::string_view text) {
    // A NUL byte marks binary content, which is refused before the search for the header.
    if (text.find('\0') != std::string_view::npos) return fail("Playlist file is not text");
    // The header may stand on any line, in any capitals. Byte order marks are stripped after
    // trimming, in a loop because joined files can carry several in a row.
    for (std::string_view line : split(text, '\n')) {
        std::string_view t = trim_space(line);
        while (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
        if (starts_with_ascii_nocase(t, "#EXTM3U")) return {};
    }
    return fail("This file is not an M3U playlist (missing #EXTM3U).");
}

// The link is classified before the download, so a refused address causes no request. A file with
// the header but no playable entry still fails.
Result<PlaylistValidateResult> check_m3u_playlist(const net::HttpClient& http, std::string_view url) {
    BRV_TRY(std::string link, classify_playlist_url(url));
    BRV_TRY(std::string text, iptv::download_m3u(http, link));
    BRV_CHECK(check_m3u_text(text));
    BRV_TRY(iptv::ParsedM3u parsed, iptv::parse_m3u(std::move(text)));
    if (parsed.entries.empty())
        return fail("No http or https entries (" + std::to_string(parsed.skipped) + " lines skipped)");
    return PlaylistValidateResult{true, "generic_m3u", iptv::playlist_url_hint(link),
                                  "M3U ok \u00b7 " + std::to_string(parsed.entries.size()) + " entries \u00b7 " +
                                      std::to_string(parsed.skipped) + " skipped",
                                  std::nullopt};
}

Result<PlaylistValidateResult> check_xtream_login(const net::HttpClient& http, std::string_view url,
                                                  std::string_view username, std::string_view password) {
    BRV_CHECK(iptv::validate_playlist_url(url));
    iptv::XtreamAddress address = iptv::normalize_xtream_url(url, std::nullopt);
    // Typed values are used as they are, spaces included; only an empty field falls back to the
    // login found in the link.
    std::string user = !username.empty() ? std::string(username) : address.username.value_or("");
    std::string pass = !password.empty() ? std::string(password) : address.password.value_or("");
    if (address.base.empty() || user.empty() || pass.empty()) return fail("Xtream needs panel URL + username + password");
    std::string base = address.base;
    while (base.ends_with('/')) base.pop_back();
    // Encoded because a '&', '#' or '%' in a password would otherwise change the query.
    std::string request = base + "/player_api.php?username=" + iptv::percent_encode(user) +
                          "&password=" + iptv::percent_encode(pass);
    // The download's texts name the panel by its hint only, never by this address.
    BRV_TRY(std::string body, iptv::download_m3u(http, request));
    auto parsed = parse_json_within_depth(body);
    if (!parsed) return fail("Xtream response is not JSON: " + cut_text(body, 80));
    const json& answer = *parsed;
    // Stands unless the panel sends a status text of its own. An answer without user_info, or
    // without auth in it, is not taken as a refusal.
    std::string status = "ok";
    if (answer.is_object()) {
        auto info = answer.find("user_info");
        if (info != answer.end() && info->is_object()) {
            // Panels send the refusal as 0, false or the text "0".
            auto auth = info->find("auth");
            if (auth != info->end() &&
                ((auth->is_number_integer() && auth->get<int64_t>() == 0) || (auth->is_boolean() && !auth->get<bool>()) ||
                 (auth->is_string() && auth->get_ref<const std::string&>() == "0")))
                return fail("Xtream auth failed (check user/password)");
            auto st = info->find("status");
            if (st != info->end() && st->is_string()) status = st->get<std::string>();
        }
    }
    // Without a '?' the whole base is kept; the cut to 64 bytes follows below.
    std::string hint(address.base.substr(0, address.base.find('?')));
    return PlaylistValidateResult{true, "xc_api", cut_hint(hint, 64), "auth ok \u00b7 status=" + status, std::nullopt};
}

PlaylistValidateResult validate_playlist(const net::HttpClient& http, const std::string& type, std::string_view url,
                                         std::string_view username, std::string_view password) {
    // Any type other than "xc_api" is checked as an M3U link, where username and password are not
    // used.
    auto checked = type == "xc_api" ? check_xtream_login(http, url, username, password) : check_m3u_playlist(http, url);
    if (checked) return *checked;
    return PlaylistValidateResult{false, type, std::nullopt, std::nullopt, checked.error()};
}

}  // namespace brivanta::playlists
