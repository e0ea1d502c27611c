// The live organisation of the Primary playlist (favourite and hidden categories and
// channels) mirrored with the account's playlist sync record ("{account}/playlists/sync"):
// reading and writing the record, the origin key of a playlist, the category index, the two
// forms of an organisation, and the push, pull and projection commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "dispatch/commands.h"
#include "iptv/cache.h"
#include "iptv/records.h"

namespace brivanta::live {

struct LiveOrgChannelDto {
    std::string category;
    std::string channel_id;
    bool operator==(const LiveOrgChannelDto&) const = default;
};

// The four account lists of one organisation.
struct AccountOrgLists {
    std::vector<std::string> categories;
    std::vector<LiveOrgChannelDto> channels;
    std::vector<std::string> hide_categories;
    std::vector<LiveOrgChannelDto> hide_channels;
    bool empty() const { return categories.empty() && channels.empty() && hide_categories.empty() && hide_channels.empty(); }
};

struct AccountOrgEntry {
    std::string playlist_url;
    std::string profile_id;
    AccountOrgLists lists;
};

// The four page lists.
struct LocalOrgLists {
    std::vector<std::string> favorite_categories;
    std::vector<std::string> hidden_categories;
    std::vector<std::string> favorite_channel_ids;
    std::vector<std::string> hidden_channel_ids;
};

struct LiveOrgContext {
    json record;
    iptv::PlaylistSource primary;
};

struct CategoryIndex {
    struct Row {
        std::string id;
        std::optional<std::string> group;
        std::optional<std::string> category_id;
    };
    std::unordered_map<std::string, std::string> names_by_id;
    std::unordered_map<std::string, std::string> ids_by_name;
    std::vector<Row> channels;
};

// The record read leniently; none when it is neither null nor a list.
std::optional<std::vector<AccountOrgEntry>> read_account_org_entries(const json& record);
// "scheme://host[:port]": trimmed, trailing "/" removed, host lower-cased, default ports dropped.
std::string normalize_playlist_origin(std::string_view url);
std::string account_playlist_key(std::string_view primary_url, const std::vector<AccountOrgEntry>& entries);
// The index built from cached channels (and the panel's categories when they carry none).
CategoryIndex build_category_index(const std::vector<iptv::LiveChannelDto>& channels);
// A channel id as the page knows it: unchanged when it begins with "live:"; an M3U Primary's
// "live:m3u:{id}"; otherwise "live:{playlist}:{id}".
std::string live_org_channel_id(int64_t playlist_id, std::string_view channel_id, bool m3u);
LocalOrgLists account_org_to_local(const AccountOrgLists& lists, int64_t playlist_id, bool m3u,
                                   const std::unordered_map<std::string, std::string>& names_by_id);
std::optional<std::string> resolve_org_category(const std::string& text, const CategoryIndex& index);
// One local channel id in the account form; none when it is empty, is no cached channel, or
// its channel's category does not resolve.
std::optional<LiveOrgChannelDto> project_org_channel(const std::string& id, const CategoryIndex& index);
// Every id in order, or none as soon as one does not match.
std::optional<std::vector<LiveOrgChannelDto>> project_org_channels(const std::vector<std::string>& ids,
                                                                   const CategoryIndex& index);
// The compact posted body with keys in sorted order.
std::string live_org_sync_body(const AccountOrgLists& lists, std::string_view key, int64_t unix_millis);

void add_live_org_commands(dispatch::CommandTable& table);

}  // namespace brivanta::live
