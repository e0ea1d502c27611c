/*
 * Moves favorite and hidden live categories and channels between the page, which speaks in group
 * names and "live:…" ids, and the account, which stores category ids and bare channel ids per
 * playlist. Three commands share one path: load_live_org_context reads the stored record and the
 * Primary, load_category_index supplies the id and name pairs, and a projection runs one way or
 * the other. Projecting only translates the page's lists and sends nothing, pushing posts lists
 * already in account form, and pulling translates the stored lists back. Nothing is kept between
 * calls, so each command reads the context afresh before it answers or posts.
 */
#include "live/playlist_sync.h"

#include <chrono>
#include <ctime>

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "dispatch/args.h"
#include "iptv/cache.h"
#include "iptv/xtream.h"
#include "live/primary.h"
#include "store/vault.h"

namespace brivanta::live {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

constexpr std::string_view kStayOnDevice = "Favorites for this playlist stay on this device.";
constexpr std::string_view kNoMatch = "Could not match playlist categories, so the account list was left unchanged.";
constexpr std::string_view kOtherFormat = "The account list uses a different format, so it was left unchanged.";
constexpr size_t kSyncBodyBudget = 240;

// The copy is taken within the same expression, so no view outlives the converted text.
std::string trimmed(std::string_view text) { return std::string(trim_space(to_valid_utf8(text))); }

std::string sync_url() { return cloud::endpoints().cloud_account + "/playlists/sync"; }

bool is_local_type(std::string_view type) { return type.size() == 9 && ascii_lower(type) == "m3u_local"; }

// nlohmann counts unsigned numbers as integers too, so the unsigned test picks the getter: read as
// int64_t, 18446744073709551615 would come out as -1. Fractions and other kinds give nothing.
std::optional<std::string> integer_text(const json& v) {
    if (v.is_number_integer()) return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return std::nullopt;
}

// Lenient reader for stored data: a missing key or a non-array reads as an empty list, and
// unusable elements are skipped instead of failing the record. [" 12 ", 7, "", null] gives "12"
// and "7".
std::vector<std::string> read_categories(const json& entry, const char* key) {
    std::vector<std::string> out;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (v.is_string()) {
            std::string t = trimmed(v.get<std::string>());
            if (!t.empty()) out.push_back(std::move(t));
        } else if (auto n = integer_text(v)) {
            out.push_back(*n);
        }
    }
    return out;
}

// Accepts two stored forms: a bare text is a channel with an empty category, and an object needs a
// usable channelId. ["55", {"channelId": 7, "category": 3}] gives {"", "55"} and {"3", "7"}.
std::vector<LiveOrgChannelDto> read_channels(const json& entry, const char* key) {
    std::vector<LiveOrgChannelDto> out;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (v.is_string()) {
            std::string t = trimmed(v.get<std::string>());
            if (!t.empty()) out.push_back({"", std::move(t)});
            continue;
        }
        if (!v.is_object()) continue;
        std::optional<std::string> channel;
        if (auto c = v.find("channelId"); c != v.end()) {
            if (c->is_string()) {
                std::string t = trimmed(c->get<std::string>());
                if (!t.empty()) channel = std::move(t);
            } else {
                channel = integer_text(*c);
            }
        }
        if (!channel) continue;
        // An absent or unreadable category leaves this empty and still keeps the channel, whereas
        // an unreadable channelId drops it. Category numbers above INT64_MAX count as unreadable,
        // while a channelId may use the full unsigned range.
        std::string category;
        if (auto c = v.find("category"); c != v.end()) {
            if (c->is_string()) category = trimmed(c->get<std::string>());
            else if (c->is_number_integer() && !c->is_number_unsigned()) category = std::to_string(c->get<int64_t>());
            else if (c->is_number_unsigned() && c->get<uint64_t>() <= uint64_t(INT64_MAX)) category = std::to_string(c->get<uint64_t>());
        }
        out.push_back({std::move(category), std::move(*channel)});
    }
    return out;
}

// The record and the Primary, read with one token.
Result<LiveOrgContext> fetch_playlist_sync(const cloud::CloudClient& cloud, const std::string& token,
                                           std::optional<iptv::PlaylistSource>& primary) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response, cloud::send_cloud(cloud, "GET", sync_url(), std::move(headers)));
    std::string text = cloud::response_text(response);
    bool ok_status = response.status >= 200 && response.status <= 299;
    LiveOrgContext context;
    // A blank body means "nothing stored" only from a successful or a 404 answer: a failing
    // status with a blank body is a failure, so the page never pushes over the real lists.
    if (response.status == 404 || (ok_status && trim_space(text).empty())) {
        // Null is the mark for "nothing stored"; read_account_org_entries turns it into an empty
        // list, not into a format error. An envelope without data ends up the same way further
        // down.
        context.record = nullptr;
    } else if (!ok_status) {
        return fail(cloud::cloud_status_error(response.status, text, kSyncBodyBudget));
    } else if (auto envelope = cloud::parse_envelope(text)) {
        if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, "Could not read favorites."));
        context.record = envelope->data.value_or(json());
    } else {
        auto record = parse_json_within_depth(text);
        if (!record) return fail("Bad sync response: " + record.error());
        context.record = std::move(*record);
    }
    // A failure here fails the whole attempt even though the record was read, because the callers
    // need the record and the Primary together.
    BRV_TRY(primary, fetch_primary_playlist_record(cloud, token));
    return context;
}

// The lambda may run a second time with a renewed token; each run that gets as far as the Primary
// assigns it anew through the captured reference. The Primary is examined only after the retry has
// finished, so a missing, address-less or device-only playlist is reported as a plain failure and
// does not take part in the retry.
Result<LiveOrgContext> load_live_org_context(const cloud::CloudClient& cloud) {
    std::optional<iptv::PlaylistSource> primary;
    BRV_TRY(LiveOrgContext context, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return fetch_playlist_sync(cloud, token, primary);
            }));
    if (!primary || trim_space(primary->base_url).empty() || is_local_type(primary->playlist_type))
        return fail(std::string(kStayOnDevice));
    context.primary = *primary;
    return context;
}

// A 2xx status alone is not enough: an envelope in the body can still carry a refusal, which
// becomes the failure text. A 2xx body that is no envelope counts as success.
Status post_playlist_sync(const cloud::CloudClient& cloud, const std::string& token, const std::string& body) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response, cloud::send_cloud(cloud, "POST", sync_url(), std::move(headers), body));
    std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299)
        return fail(cloud::cloud_status_error(response.status, text, kSyncBodyBudget));
    if (auto envelope = cloud::parse_envelope(text); envelope && !envelope->success)
        return fail(cloud::cloud_refusal_text(*envelope, "Could not update favorites."));
    return {};
}

// The stored channels come first because they can fill both the category maps and the channel
// rows. The request to the provider is made only when they yield no category and the playlist is
// neither kind of M3U. It adds categories but no channel rows, so project_org_channel still finds
// only stored channels. A failed read or request leaves the maps empty, and callers must test
// names_by_id for that.
CategoryIndex load_category_index(const cloud::CloudClient& cloud, const LiveOrgContext& context) {
    CategoryIndex index = build_category_index(iptv::load_live_channels(context.primary.id).value_or(
        std::vector<iptv::LiveChannelDto>{}));
    if (index.names_by_id.empty() && !iptv::is_generic_m3u(context.primary.playlist_type) &&
        !is_local_type(context.primary.playlist_type)) {
        if (auto categories = iptv::fetch_live_categories(*cloud.http, context.primary))
            for (const auto& [id, name] : *categories)
                if (!id.empty() && !name.empty()) {
                    // emplace keeps the first pair for a key. If ids 3 and 9 are both named
                    // "News", both ids lead to that name, but the name leads back only to 3.
                    index.names_by_id.emplace(id, name);
                    index.ids_by_name.emplace(name, id);
                }
    }
    return index;
}

ordered_json channel_list_json(const std::vector<LiveOrgChannelDto>& channels) {
    ordered_json out = ordered_json::array();
    for (const auto& c : channels) out.push_back(ordered_json{{"category", c.category}, {"channelId", c.channel_id}});
    return out;
}

// Every state answers with the same keys, so a reader can rely on their presence. Callers with
// nothing to show pass empty lists, which makes the state the only way to tell "empty" or "absent"
// from "unavailable" or "unknown".
ordered_json snapshot(std::string_view state, std::string_view url, const AccountOrgLists& account,
                      const LocalOrgLists& local) {
    ordered_json out;
    out["state"] = std::string(state);
    out["playlistUrl"] = std::string(url);
    out["categories"] = account.categories;
    out["channels"] = channel_list_json(account.channels);
    out["hideCategories"] = account.hide_categories;
    out["hideChannels"] = channel_list_json(account.hide_channels);
    out["favoriteCategories"] = local.favorite_categories;
    out["hiddenCategories"] = local.hidden_categories;
    out["favoriteChannelIds"] = local.favorite_channel_ids;
    out["hiddenChannelIds"] = local.hidden_channel_ids;
    return out;
}

// Strict readers of the page's arguments; the text names what was wrong.
Result<std::vector<std::string>> strict_texts(const json& body, const char* key) {
    // An absent key means an empty list, but a wrong type fails the call. Skipping a bad element,
    // as read_categories does, would silently shorten the lists that are then sent to the account.
    std::vector<std::string> out;
    auto it = body.find(key);
    if (it == body.end()) return out;
    if (!it->is_array()) return fail(std::string("invalid type for `") + key + "`, expected a sequence");
    for (const auto& v : *it) {
        if (!v.is_string()) return fail(std::string("invalid type in `") + key + "`, expected a string");
        out.push_back(v.get<std::string>());
    }
    return out;
}

Result<std::vector<LiveOrgChannelDto>> strict_channels(const json& body, const char* key) {
    std::vector<LiveOrgChannelDto> out;
    auto it = body.find(key);
    if (it == body.end()) return out;
    if (!it->is_array()) return fail(std::string("invalid type for `") + key + "`, expected a sequence");
    for (const auto& v : *it) {
        LiveOrgChannelDto c;
        if (v.is_array()) {
            // Besides the object form, a pair in the order category, channelId is accepted: ["3",
            // "55"] equals {"category": "3", "channelId": "55"}. Neither value may be a number
            // here.
            if (v.size() != 2 || !v[0].is_string() || !v[1].is_string())
                return fail("invalid value: struct LiveOrgChannelDto with 2 elements");
            c = {v[0].get<std::string>(), v[1].get<std::string>()};
        } else if (v.is_object()) {
            for (const char* field : {"category", "channelId"}) {
                auto f = v.find(field);
                if (f == v.end()) return fail(std::string("missing field `") + field + "`");
                if (!f->is_string()) return fail(std::string("invalid type for `") + field + "`, expected a string");
            }
            c = {v["category"].get<std::string>(), v["channelId"].get<std::string>()};
        } else {
            return fail("invalid type: expected struct LiveOrgChannelDto");
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool category_known(const std::string& id, const CategoryIndex& index) {
    return !id.empty() && index.names_by_id.contains(id);
}

// Expects category ids and bare channel ids, the form project_command answers with. The checks run
// from the arguments to the account record to the playlist, and the single POST comes last, so any
// refusal before it leaves the account as it was.
Result<ordered_json> push_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const json& org = call.args.object("org");
    AccountOrgLists lists;
    std::string url;
    if (auto it = org.find("playlistUrl"); it != org.end()) {
        if (!it->is_string()) return fail(call.args.invalid("org", "invalid type for `playlistUrl`, expected a string"));
        url = it->get<std::string>();
    }
    auto categories = strict_texts(org, "categories");
    auto hide_categories = strict_texts(org, "hideCategories");
    auto channels = strict_channels(org, "channels");
    auto hide_channels = strict_channels(org, "hideChannels");
    // All four lists are parsed before any is reported, and the first failure in this order wins.
    // The results may be dereferenced only after this loop.
    for (const Error* e : {categories ? nullptr : &categories.failure(), hide_categories ? nullptr : &hide_categories.failure(),
                           channels ? nullptr : &channels.failure(), hide_channels ? nullptr : &hide_channels.failure()})
        if (e) return fail(call.args.invalid("org", e->text));
    lists = {*categories, *channels, *hide_categories, *hide_channels};

    BRV_TRY(LiveOrgContext context, load_live_org_context(*cloud));
    auto entries = read_account_org_entries(context.record);
    // Posting over a record that cannot be read could replace data this code does not understand,
    // so an unreadable format stops the push here.
    if (!entries) return fail(std::string(kOtherFormat));
    // Guards against lists made for one playlist being stored under another after the Primary has
    // changed. Only the origins are compared, so a different path or trailing slash is accepted,
    // and a blank playlistUrl skips the check.
    if (!trim_space(url).empty() && normalize_playlist_origin(url) != normalize_playlist_origin(context.primary.base_url))
        return fail(std::string(kStayOnDevice));
    std::string key = account_playlist_key(context.primary.base_url, *entries);
    CategoryIndex index = load_category_index(*cloud, context);
    if (!iptv::is_generic_m3u(context.primary.playlist_type)) {
        // One unknown category id or empty channel id refuses the whole push, with no partial
        // send. An empty index refuses even empty lists, since nothing could be verified. Generic
        // M3U playlists skip these checks altogether.
        bool ok = !index.names_by_id.empty();
        for (const auto* list : {&lists.categories, &lists.hide_categories})
            for (const auto& c : *list) ok = ok && category_known(c, index);
        for (const auto* list : {&lists.channels, &lists.hide_channels})
            for (const auto& c : *list) ok = ok && category_known(c.category, index) && !c.channel_id.empty();
        if (!ok) return fail(std::string(kNoMatch));
    }
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // The body is built once, outside the retry, so a repeated POST carries the same lists and the
    // same updatedAt. The clamp keeps a clock set before 1970 from giving live_org_sync_body a
    // negative count.
    std::string body = live_org_sync_body(lists, key, std::max<int64_t>(0, millis));
    BRV_CHECK(cloud::with_session_retry(*cloud, [&](const std::string& token) { return post_playlist_sync(*cloud, token, body); }));
    return ordered_json(nullptr);
}

// Once the client is at hand, trouble is answered as a state and not as an error: "unavailable"
// when the context or the categories cannot be read, "unknown" for a foreign format, "absent" when
// no entry fits. None of these carries lists, so they must not be taken for an account whose lists
// are empty.
Result<ordered_json> pull_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const AccountOrgLists none;
    auto context = load_live_org_context(*cloud);
    if (!context) return snapshot("unavailable", "", none, {});
    auto entries = read_account_org_entries(context->record);
    if (!entries) return snapshot("unknown", "", none, {});
    const auto& primary = context->primary;
    std::string key = account_playlist_key(primary.base_url, *entries);
    CategoryIndex index = load_category_index(*cloud, *context);
    bool m3u = iptv::is_generic_m3u(primary.playlist_type);
    // Without names, the categories of a non-M3U playlist would all vanish in account_org_to_local
    // and look like an emptied list. An M3U playlist goes on, because its channel ids are rebuilt
    // without the index.
    if (!m3u && index.names_by_id.empty()) return snapshot("unavailable", key, none, {});
    std::string profile;
    if (auto session = store::load_session(); session && session->profile_id) profile = trimmed(*session->profile_id);
    std::string origin = normalize_playlist_origin(primary.base_url);
    // Among entries of the same origin, one for the session's profile wins wherever it stands and
    // ends the search; otherwise the first entry without a profile is used. With entries for
    // profiles "b", none and "a", profile "a" gets the third, while profile "c" gets the second.
    // Entries of other profiles are never used, and without a session profile only the shared
    // entry can match.
    const AccountOrgEntry* chosen = nullptr;
    const AccountOrgEntry* shared = nullptr;
    for (const auto& e : *entries) {
        if (normalize_playlist_origin(e.playlist_url) != origin) continue;
        if (!e.profile_id.empty() && e.profile_id == profile) {
            chosen = &e;
            break;
        }
        if (e.profile_id.empty() && !shared) shared = &e;
    }
    if (!chosen) chosen = shared;
    if (!chosen) return snapshot("absent", key, none, {});
    return snapshot(chosen->lists.empty() ? "empty" : "known", key, chosen->lists,
                    account_org_to_local(chosen->lists, primary.id, m3u, index.names_by_id));
}

// Turns the page's names and local ids into account form and answers with both forms, leaving the
// account unchanged. The answer's channels and categories are what push_command accepts.
Result<ordered_json> project_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const json& org = call.args.object("org");
    std::vector<std::string> page[4];
    // The order is fixed: the loops below treat indexes 0 and 1 as categories and 2 and 3 as
    // channels, with the even index being the favorite list. left_out uses the same indexes.
    const char* keys[4] = {"favoriteCategories", "hiddenCategories", "favoriteChannelIds", "hiddenChannelIds"};
    for (int i = 0; i < 4; ++i) {
        auto list = strict_texts(org, keys[i]);
        if (!list) return fail(call.args.invalid("org", list.failure().text));
        page[i] = std::move(*list);
    }
    BRV_TRY(LiveOrgContext context, load_live_org_context(*cloud));
    CategoryIndex index = load_category_index(*cloud, context);
    bool m3u = iptv::is_generic_m3u(context.primary.playlist_type);
    if (!m3u && index.names_by_id.empty()) return fail(std::string(kNoMatch));
    // An entry the playlist no longer holds (the provider dropped the channel or the group) is
    // left out and named in the answer, so one vanished entry cannot keep every later change
    // from the account. Nothing is left out while the index knows no category or no channel:
    // then nothing could be matched, and projecting the rest would empty the account's lists.
    const bool categories_known = !index.names_by_id.empty();
    const bool channels_known = !index.channels.empty();
    AccountOrgLists lists;
    std::vector<std::string> left_out[4];
    for (int i = 0; i < 2; ++i)
        for (const auto& text : page[i]) {
            auto id = resolve_org_category(text, index);
            if (!id && !categories_known) return fail(std::string(kNoMatch));
            if (id) (i == 0 ? lists.categories : lists.hide_categories).push_back(*id);
            else left_out[i].push_back(text);
        }
    for (int i = 2; i < 4; ++i)
        for (const auto& local_id : page[i]) {
            auto channel = project_org_channel(local_id, index);
            // Channels need both parts known, since project_org_channel must find the row and also
            // resolve its category. With rows but no categories, every channel would otherwise be
            // reported as vanished.
            if (!channel && !(channels_known && categories_known)) return fail(std::string(kNoMatch));
            if (channel) (i == 2 ? lists.channels : lists.hide_channels).push_back(std::move(*channel));
            else left_out[i].push_back(local_id);
        }
    // The local lists are rebuilt from the projected ones, not copied from the page, so they show
    // what a later pull would give back for the same index and leave out whatever is named in
    // leftOut.
    ordered_json answer = snapshot("known", context.primary.base_url, lists,
                                   account_org_to_local(lists, context.primary.id, m3u, index.names_by_id));
    if (std::any_of(std::begin(left_out), std::end(left_out), [](const auto& l) { return !l.empty(); })) {
        ordered_json named;
        for (int i = 0; i < 4; ++i) named[keys[i]] = left_out[i];
        answer["leftOut"] = std::move(named);
    }
    return answer;
}

}  // namespace

// An empty list and no value mean different things: null is an account with nothing stored, which
// a push may fill, while any other non-array is a foreign format that a push must leave alone.
// Elements that are not objects are skipped.
std::optional<std::vector<AccountOrgEntry>> read_account_org_entries(const json& record) {
    std::vector<AccountOrgEntry> out;
    if (record.is_null()) return out;
    if (!record.is_array()) return std::nullopt;
    for (const auto& v : record) {
        if (!v.is_object()) continue;
        AccountOrgEntry e;
        if (auto it = v.find("playlistUrl"); it != v.end() && it->is_string()) e.playlist_url = it->get<std::string>();
        if (auto it = v.find("profileId"); it != v.end() && it->is_string()) e.profile_id = trimmed(it->get<std::string>());
        e.lists.categories = read_categories(v, "categories");
        e.lists.channels = read_channels(v, "channels");
        e.lists.hide_categories = read_categories(v, "hideCategories");
        e.lists.hide_channels = read_channels(v, "hideChannels");
        out.push_back(std::move(e));
    }
    return out;
}

// Used only for comparing playlists. The path is dropped, a missing scheme becomes http, the host
// is lowered and a default port is removed: "Host:80/live/" gives scheme http, host "host" and no
// port. Two playlists on the same host and port therefore count as one origin.
std::string normalize_playlist_origin(std::string_view url) {
    std::string text = trimmed(url);
    while (!text.empty() && text.back() == '/') text.pop_back();
    std::string scheme = "http";
    std::string_view rest = text;
    if (size_t at = text.find("://"); at != std::string::npos && at > 0) {
        scheme = text.substr(0, at);
        rest = std::string_view(text).substr(at + 3);
    } else if (at == 0) {
        rest = std::string_view(text);
    }
    std::string_view authority = rest.substr(0, rest.find('/'));
    std::string_view host = authority;
    std::string port;
    // Only an all-digit tail after the last colon is a port. In "[::1]:8080" that splits off 8080,
    // while in "[::1]" the tail is "1]", so the bracketed address stays whole.
    if (size_t colon = authority.rfind(':'); colon != std::string_view::npos && colon + 1 < authority.size()) {
        std::string_view digits = authority.substr(colon + 1);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            port = digits;
            host = authority.substr(0, colon);
        }
    }
    if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80")) port.clear();
    std::string out = scheme + "://" + ascii_lower(host);
    if (!port.empty()) out += ":" + port;
    return out;
}

// Reuses the stored spelling of a matching entry exactly, so that an update names the playlist as
// the account already does. Only without such an entry is the Primary's own address used, trimmed
// and ending in a slash.
std::string account_playlist_key(std::string_view primary_url, const std::vector<AccountOrgEntry>& entries) {
    std::string origin = normalize_playlist_origin(primary_url);
    for (const auto& e : entries) {
        if (normalize_playlist_origin(e.playlist_url) != origin) continue;
        if (!e.playlist_url.empty()) return e.playlist_url;
        break;
    }
    std::string key = trimmed(primary_url);
    if (!key.ends_with('/')) key += '/';
    return key;
}

CategoryIndex build_category_index(const std::vector<iptv::LiveChannelDto>& channels) {
    CategoryIndex index;
    for (const auto& c : channels) {
        // Every channel gets a row, even without a group or category, so that a lookup by id can
        // tell a known channel from a vanished one. Only channels with both texts feed the maps,
        // where the first pair seen wins.
        index.channels.push_back({c.id, c.group, c.category_id});
        if (c.group && !c.group->empty() && c.category_id && !c.category_id->empty()) {
            index.names_by_id.emplace(*c.category_id, *c.group);
            index.ids_by_name.emplace(*c.group, *c.category_id);
        }
    }
    return index;
}

// Inverse of the id shortening in project_org_channel: with playlist 4, "55" becomes "live:4:55".
// An id that already has the "live:" head is returned unchanged.
std::string live_org_channel_id(int64_t playlist_id, std::string_view channel_id, bool m3u) {
    if (channel_id.starts_with("live:")) return std::string(channel_id);
    // An M3U Primary's channels were projected from "live:m3u:{entry}", so they read back so.
    if (m3u) return "live:m3u:" + std::string(channel_id);
    return "live:" + std::to_string(playlist_id) + ":" + std::string(channel_id);
}

LocalOrgLists account_org_to_local(const AccountOrgLists& lists, int64_t playlist_id, bool m3u,
                                   const std::unordered_map<std::string, std::string>& names_by_id) {
    LocalOrgLists out;
    // An id without a known name is dropped, because the page's category lists hold names.
    // Channels below are converted without any lookup, so a channel the playlist no longer has
    // still appears.
    auto names = [&](const std::vector<std::string>& ids, std::vector<std::string>& into) {
        for (const auto& id : ids)
            if (auto it = names_by_id.find(id); it != names_by_id.end() && !it->second.empty()) into.push_back(it->second);
    };
    names(lists.categories, out.favorite_categories);
    names(lists.hide_categories, out.hidden_categories);
    for (const auto& c : lists.channels) out.favorite_channel_ids.push_back(live_org_channel_id(playlist_id, c.channel_id, m3u));
    for (const auto& c : lists.hide_channels) out.hidden_channel_ids.push_back(live_org_channel_id(playlist_id, c.channel_id, m3u));
    return out;
}

// The id is tried before the name: if "12" is both a category id and the name of another group, it
// resolves to the id. The result is always an id, as the account stores it.
std::optional<std::string> resolve_org_category(const std::string& text, const CategoryIndex& index) {
    if (index.names_by_id.contains(text)) return text;
    if (auto it = index.ids_by_name.find(text); it != index.ids_by_name.end()) return it->second;
    return std::nullopt;
}

// The account keeps only the stream part: "live:4:55:hd" becomes "55", and an id without the
// "live:" head is kept as it is. The row is still looked up by the full local id, so the shortened
// form does not match a row stored as "live:4:55". If that row has category id "3" and the index
// knows it, the result is {"3", "55"}.
std::optional<LiveOrgChannelDto> project_org_channel(const std::string& id, const CategoryIndex& index) {
    if (id.empty()) return std::nullopt;
    std::string account = id;
    if (id.starts_with("live:")) {
        std::string_view rest = std::string_view(id).substr(5);
        if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
            std::string_view third = rest.substr(colon + 1);
            third = third.substr(0, third.find(':'));
            if (!third.empty()) account = std::string(third);
        }
    }
    auto row = std::find_if(index.channels.begin(), index.channels.end(), [&](const auto& r) { return r.id == id; });
    if (row == index.channels.end()) return std::nullopt;
    std::optional<std::string> text;
    // The category id is preferred and the group name is the fallback. Either must still resolve
    // through the index, so a row whose category is unknown gives nothing.
    if (row->category_id && !row->category_id->empty()) text = row->category_id;
    else if (row->group) text = row->group;
    if (!text) return std::nullopt;
    auto category = resolve_org_category(*text, index);
    if (!category) return std::nullopt;
    return LiveOrgChannelDto{*category, account};
}

// All or nothing: a single id that cannot be projected discards the whole result, whereas
// project_command collects such ids and goes on.
std::optional<std::vector<LiveOrgChannelDto>> project_org_channels(const std::vector<std::string>& ids,
                                                                   const CategoryIndex& index) {
    std::vector<LiveOrgChannelDto> out;
    for (const auto& id : ids) {
        auto channel = project_org_channel(id, index);
        if (!channel) return std::nullopt;
        out.push_back(std::move(*channel));
    }
    return out;
}

// Expects a count of zero or more, since a negative one would put a minus sign into the
// milliseconds. 1500 gives "1970-01-01T00:00:01.500Z": the division yields second 1, the remainder
// 500, and gmtime_r keeps it in UTC, as the closing Z states.
std::string live_org_sync_body(const AccountOrgLists& lists, std::string_view key, int64_t unix_millis) {
    std::time_t secs = static_cast<std::time_t>(unix_millis / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unix_millis % 1000));
    json body;  // sorted keys
    body["categories"] = lists.categories;
    body["channels"] = json(channel_list_json(lists.channels));
    body["hideCategories"] = lists.hide_categories;
    body["hideChannels"] = json(channel_list_json(lists.hide_channels));
    body["playlistUrl"] = std::string(key);
    body["updatedAt"] = std::string(stamp);
    return body.dump();
}

// All three run as tasks, since each makes cloud requests before it can answer. Pull takes no
// arguments because the session and the Primary determine what it reads.
void add_live_org_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"playlists_project_live_org", Mode::Task, {arg::object("org")}, project_command});
    table.push_back({"playlists_pull_live_org", Mode::Task, {}, pull_command});
    table.push_back({"playlists_push_live_org", Mode::Task, {arg::object("org")}, push_command});
}

}  // namespace brivanta::live
