/*
 * Answers the Live TV commands for the channel list, one channel's guide and a guide grid. Each of
 * these finds the account's Primary playlist, tries the cache, and asks the playlist's own source
 * only when the cache cannot answer. Expected gaps, such as no Primary or no guide, become normal
 * answers with a message; a failed Result is left for cases such as an unreadable session or a
 * malformed channel id. The handlers are reached through the table that add_live_commands fills.
 */
#include "live/commands.h"

#include <algorithm>
#include <future>
#include <set>

#include "cloud/endpoints.h"
#include "cloud/session.h"
#include "core/text.h"
#include "dispatch/args.h"
#include "import/import_jobs.h"
#include "iptv/local_playlists.h"
#include "iptv/m3u.h"
#include "iptv/m3u_download.h"
#include "iptv/xtream.h"
#include "live/channels_answer.h"
#include "live/guide_rules.h"
#include "live/playlist_sync.h"
#include "live/primary.h"
#include "live/short_guide.h"
#include "store/vault.h"

namespace brivanta::live {

namespace {

using iptv::LiveChannelDto;
using iptv::LiveEpgProgramDto;
using iptv::PlaylistSource;
using dispatch::CommandCall;
using dispatch::Mode;

constexpr std::string_view kNoPrimaryChannels =
    "No Primary Live TV playlist on this account. Set a Primary playlist in Brivanta to use Live.";
constexpr std::string_view kImporting =
    "Preparing channels. You can watch as soon as the channel list and stream links are ready.";
constexpr std::string_view kNoPrimary = "No Primary Live TV playlist";
constexpr std::string_view kNoEpg = "No EPG available";
constexpr std::string_view kM3uNoEpg = "This playlist has no EPG. Playback still uses the channel URL.";
constexpr size_t kGridMaxIds = 40;
constexpr size_t kGridBatch = 4;
// 8 × 1,048,576 = 8,388,608 bytes, shared by all guide requests of one grid call.
constexpr size_t kGridBodyLimit = size_t{8} << 20;

// The host of the account web site, where the user manages the account's playlists.
std::string account_site_host() {
    std::string site = cloud::endpoints().web_site;
    size_t scheme = site.find("://");
    std::string_view rest = scheme == std::string::npos ? std::string_view(site) : std::string_view(site).substr(scheme + 3);
    // The path is cut off first, so an "@" inside it is not taken for the end of a user part.
    // After that, "user@host:port" is reduced to "host"; a text without "://" is handled from its
    // start.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    return std::string(rest.substr(0, rest.find(':')));
}

// The session read, then the Primary looked up with one renewal of a refused token.
Result<std::optional<PlaylistSource>> primary_for_call(const cloud::CloudClient& cloud) {
    BRV_TRY(auto session, store::load_session());
    (void)session;
    return cloud::with_session_retry(cloud, [&](const std::string& token) { return load_primary_live_playlist(cloud, token); });
}

// The groups are derived from the channels passed in, so a group without a channel cannot appear
// and an empty answer has an empty group list.
dispatch::JsonText channels_answer(const std::vector<LiveChannelDto>& channels, std::string_view source, bool partial,
                                  const std::optional<std::string>& message = std::nullopt) {
    return {live_channels_answer_text(channels, live_channel_groups(channels), source, partial, message)};
}

Result<std::vector<LiveChannelDto>> read_playlist_channels(const cloud::CloudClient& cloud, const PlaylistSource& primary) {
    const net::HttpClient& http = *cloud.http;
    if (is_m3u_playlist_type(primary.playlist_type)) {
        iptv::ParsedM3u parsed;
        // "m3u_local" has nine characters, so the length test avoids lowering other types; the
        // comparison itself ignores ASCII case.
        if (primary.playlist_type.size() == 9 && ascii_lower(primary.playlist_type) == "m3u_local") {
            BRV_TRY(std::string text, iptv::read_local_playlist_file(primary.id));
            BRV_TRY(parsed, iptv::parse_m3u(std::move(text)));
        } else {
            // An answer that holds no playlist (an error page, an empty body) is a failure, so it
            // is never saved as an empty channel list.
            BRV_TRY(parsed, iptv::download_m3u_playlist(http, primary.base_url));
        }
        return iptv::m3u_live_channels(parsed.entries);
    }
    // A failed category read is not fatal: the streams are then fetched with an empty map, so the
    // user still gets channels.
    auto categories = iptv::fetch_live_categories(http, primary);
    return iptv::fetch_live_streams(http, primary, categories ? *categories : iptv::CategoryMap{});
}

// Answers the cached list as JSON text written from its records; the parsed list is kept
// between calls while it is the newest file of the cache.
Result<dispatch::JsonText> live_channels_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    BRV_TRY(auto primary, primary_for_call(*cloud));
    if (!primary) return channels_answer({}, "no-primary", true, std::string(kNoPrimaryChannels));
    // An empty cached list counts as no cache and leads to a new read. Because this comes before
    // the import check, an older list keeps serving while an import runs.
    if (auto cached = iptv::newest_live_channels(primary->id); cached && !cached->empty())
        return channels_answer(*cached, "cache:" + primary->name, false);
    // Keeps this call from reading the same playlist a second time beside the running import.
    if (import::import_running(primary->id)) return channels_answer({}, "importing", true, std::string(kImporting));
    auto channels = read_playlist_channels(*cloud, *primary);
    // A failed read becomes a normal answer with source "error" and nothing is saved, so the next
    // call tries again. A failed save after a good read is ignored, since the channels are already
    // in hand.
    if (!channels)
        return channels_answer({}, "error", true, live_panel_error_message(channels.error(), *primary));
    (void)iptv::save_live_channels(primary->id, *channels);
    bool m3u = is_m3u_playlist_type(primary->playlist_type);
    return channels_answer(*channels, m3u ? "m3u" : "primary:" + primary->name, false);
}

// Now and next are picked in start order: a guide file keeps its listings in the order the
// guide wrote them, which need not be the order they air in.
void put_now_next(ordered_json& out, std::vector<LiveEpgProgramDto> programs, int64_t now) {
    sort_by_start(programs);
    // The list was taken by value, so the sort does not disturb the caller's order. "now" and
    // "next" are written only when a program was picked; the page must accept either one missing.
    NowNext pick = pick_now_next(programs, now);
    if (pick.now) out["now"] = iptv::live_epg_program_json(*pick.now);
    if (pick.next) out["next"] = iptv::live_epg_program_json(*pick.next);
}

ordered_json epg_answer(const std::string& channel_id, const std::vector<LiveEpgProgramDto>* programs, int64_t now,
                        std::string_view message) {
    ordered_json out = ordered_json::object();
    out["channelId"] = channel_id;
    // A null list and an empty one are treated alike. `message` is used only in that case, and
    // `available` says that listings exist, not that something is on air now.
    if (programs && !programs->empty()) {
        put_now_next(out, *programs, now);
        out["available"] = true;
        return out;
    }
    out["available"] = false;
    out["message"] = std::string(message);
    return out;
}

Result<ordered_json> live_epg_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const std::string& id = call.args.text("channelId");
    // Loaded for its failure alone, and ahead of the id check, so an unreadable session is
    // reported before a malformed id.
    BRV_TRY(auto session, store::load_session());
    (void)session;
    auto stream = parse_live_channel_id(id);
    if (!stream) return fail("Invalid live channel id (expected live:playlist:streamId): " + id);
    BRV_TRY(auto primary, primary_for_call(*cloud));
    // The time 0 is not used, because a null list goes straight to the message.
    if (!primary) return epg_answer(id, nullptr, 0, kNoPrimary);
    if (auto cache = iptv::load_epg_channels(primary->id, {id}); cache && !cache->channels.empty()) {
        // A channel found in the cache ends the call even when its list is empty; the answer is
        // then kNoEpg without a request. Only a channel missing from the cache goes on below.
        if (auto it = cache->channels.find(id); it != cache->channels.end())
            return epg_answer(id, &it->second, current_unix_time(), kNoEpg);
    }
    // Tested after the cache, so an M3U playlist with a cached guide still shows it; only the
    // request is ruled out. Either the playlist type or the form of the id is enough.
    if (is_m3u_playlist_type(primary->playlist_type) || is_m3u_channel_id(id)) return epg_answer(id, nullptr, 0, kM3uNoEpg);
    auto programs = fetch_short_epg(*cloud->http, *primary, *stream, 4);
    // The cause of a failed guide request is dropped: the page gets the plain "no guide" answer
    // and the command still succeeds.
    if (!programs) return epg_answer(id, nullptr, 0, kNoEpg);
    return epg_answer(id, &*programs, current_unix_time(), kNoEpg);
}

ordered_json grid_row(const std::string& id, const std::vector<LiveEpgProgramDto>& programs, int64_t now) {
    ordered_json row;
    row["channelId"] = id;
    ordered_json list = ordered_json::array();
    // "programs" keeps the order it was given; only the copy used for "now" and "next" is sorted.
    for (const auto& p : programs) list.push_back(iptv::live_epg_program_json(p));
    row["programs"] = std::move(list);
    if (!programs.empty()) put_now_next(row, programs, now);
    row["available"] = !programs.empty();
    return row;
}

ordered_json grid_answer(ordered_json rows, int64_t now, bool partial, std::optional<std::string> message) {
    ordered_json out;
    out["rows"] = std::move(rows);
    // The window runs from half an hour back to two and a half hours ahead: now = 1,000,000 gives
    // 998,200 to 1,009,000. It is only reported here; programs outside it are not filtered out.
    out["windowStart"] = now - 1800;
    out["windowEnd"] = now + 9000;
    out["partial"] = partial;
    if (message) out["message"] = std::move(*message);
    return out;
}

Result<ordered_json> live_epg_grid_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    // Read once, so that every row and the window refer to the same moment however long the
    // requests take.
    const int64_t now = current_unix_time();
    BRV_TRY(auto session, store::load_session());
    (void)session;
    std::vector<std::string> ids;
    for (const auto& id : call.args.text_list("channelIds")) {
        // A malformed id is skipped instead of failing the grid. The request tasks below rely on
        // this, as they parse each id again without checking the result.
        if (!parse_live_channel_id(id)) continue;
        if (!ids.empty() && ids.back() == id) continue;
        ids.push_back(id);
    }
    // The cut follows the filtering, so malformed ids do not use up any of the 40 places.
    if (ids.size() > kGridMaxIds) ids.resize(kGridMaxIds);
    if (ids.empty()) return grid_answer(ordered_json::array(), now, false, "No channels requested");
    BRV_TRY(auto primary, primary_for_call(*cloud));
    if (!primary) return grid_answer(ordered_json::array(), now, true, std::string(kNoPrimary));
    // Once the cache can be read it answers the whole grid, in request order. Ids it lacks get an
    // empty, unavailable row and are not requested from the panel.
    if (auto cache = iptv::load_epg_channels(primary->id, ids)) {
        ordered_json rows = ordered_json::array();
        bool any = false;
        // Gives the reference below something lasting to bind to for a missing channel, so cached
        // lists need not be copied.
        static const std::vector<LiveEpgProgramDto> none;
        for (const auto& id : ids) {
            auto it = cache->channels.find(id);
            const auto& programs = it == cache->channels.end() ? none : it->second;
            any = any || !programs.empty();
            rows.push_back(grid_row(id, programs, now));
        }
        std::optional<std::string> message;
        // Set only when no row has a program; a grid with some gaps carries no message.
        if (!any) message = "No EPG in cache yet. Force update the Primary playlist.";
        return grid_answer(std::move(rows), now, false, std::move(message));
    }
    if (is_m3u_playlist_type(primary->playlist_type) || has_m3u_channel_id(ids))
        return grid_answer(ordered_json::array(), now, false, std::string(kM3uNoEpg));
    std::vector<std::pair<std::string, ordered_json>> rows;
    size_t failed = 0;
    std::shared_ptr<net::HttpClient> http = cloud->http;
    // The guides of the whole grid share one limit besides each answer's own.
    auto budget = std::make_shared<net::BodyBudget>(kGridBodyLimit, "The set of guide answers");
    // Each batch is waited for in full before the next starts, so at most four requests run at
    // once; 40 ids take ten rounds.
    for (size_t begin = 0; begin < ids.size(); begin += kGridBatch) {
        std::vector<std::future<Result<std::vector<LiveEpgProgramDto>>>> batch;
        for (size_t i = begin; i < std::min(ids.size(), begin + kGridBatch); ++i)
            batch.push_back(std::async(std::launch::async, [http, budget, source = *primary, id = ids[i]] {
                // The task owns copies of the playlist source and id and shares the client and the
                // budget through shared pointers, so it does not refer to loop variables.
                return fetch_short_epg(*http, source, *parse_live_channel_id(id), 8, budget);
            }));
        for (size_t i = 0; i < batch.size(); ++i) {
            // Results are taken in starting order, not finishing order, which is what makes
            // ids[begin + i] the matching channel.
            auto result = batch[i].get();
            const std::string& id = ids[begin + i];
            // Counts failed requests only. A request that succeeds with no programs also gives an
            // unavailable row but does not make the grid partial.
            if (!result) ++failed;
            rows.emplace_back(id, grid_row(id, result ? *result : std::vector<LiveEpgProgramDto>{}, now));
        }
    }
    // Ids are compared as text, so with the same beginning one ending in ":10" comes before one
    // ending in ":9".
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ordered_json list = ordered_json::array();
    for (auto& r : rows) list.push_back(std::move(r.second));
    // Failed channels keep their empty rows: 3 failures among 40 ids give 40 rows, `partial` true
    // and "3 channel(s) had no EPG".
    if (failed) return grid_answer(std::move(list), now, true, std::to_string(failed) + " channel(s) had no EPG");
    return grid_answer(std::move(list), now, false, std::nullopt);
}

Result<ordered_json> live_logo_trace_command(const CommandCall& call) {
    (void)call.args.text("line");
    return ordered_json(nullptr);
}

}  // namespace

std::vector<std::string> live_channel_groups(const std::vector<LiveChannelDto>& channels) {
    // The set drops repeats and sorts by byte value, so "b", "A", "b" gives "A", "b"; the
    // playlist's own group order is not kept.
    std::set<std::string> groups;
    for (const auto& c : channels)
        if (c.group && !c.group->empty()) groups.insert(*c.group);
    return {groups.begin(), groups.end()};
}

std::string live_panel_error_message(std::string_view failure, const PlaylistSource& source) {
    // The cause is recognized by its text alone, so failures must carry the status as "HTTP 404".
    // If that wording changes, the advice below gives way to the general message, which quotes the
    // failure as it is.
    auto has = [&](std::string_view code) { return failure.find("HTTP " + std::string(code)) != std::string_view::npos; };
    if (has("404"))
        return "Live panel returned 404 for playlist \"" + source.name + "\" (API root " +
               iptv::playlist_url_hint(source.base_url) +
               "). The Primary URL must be the Xtream server root (e.g. http://host:port), not a full M3U/get.php "
               "link. Fix the Primary Live playlist on " + account_site_host() + ", then reopen Live.";
    if (has("401") || has("403"))
        return "Live panel rejected credentials for \"" + source.name + "\". Check username/password on " +
               account_site_host() + ".";
    return "Could not load Live channels for \"" + source.name + "\": " + std::string(failure);
}

// The argument names declared here are the ones the handlers read from `call.args`, so a rename
// must be made in both places.
void add_live_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    // Uses `text_handler` because this command returns finished JSON text, while the other
    // handlers here return an ordered_json value.
    table.push_back({.name = "live_channels", .mode = Mode::Task, .args = {}, .text_handler = live_channels_command});
    table.push_back({"live_epg", Mode::Task, {arg::text("channelId")}, live_epg_command});
    table.push_back({"live_epg_grid", Mode::Task, {arg::text_list("channelIds")}, live_epg_grid_command});
    table.push_back({"live_logo_trace", Mode::Sync, {arg::text("line")}, live_logo_trace_command});
    add_live_org_commands(table);
}

}  // namespace brivanta::live
