/*
 * Asks every media-source playlist for one title in parallel and returns their answers as stream
 * groups. A missing token or an empty playlist list is settled first; otherwise one query is built
 * from the request and handed to a task per playlist. A failed lookup becomes a group with an
 * error text, so the others still count.
 */
#include "streams/playlist_groups.h"

#include <future>

#include "cloud/session.h"
#include "iptv/media_source_lookup.h"
#include "streams/sources.h"

namespace brivanta::streams {

namespace {

StreamGroup failed_group(std::string error) {
    StreamGroup group;
    group.kind = "PLAYLIST";
    group.label = "Playlist";
    group.error = std::move(error);
    return group;
}

StreamGroup group_of(const ordered_json& answer) {
    // The text round trip turns the ordered answer into the JSON type the stored-form reader
    // takes; an answer it refuses becomes a failed group.
    auto group = read_stored_group(json::parse(answer.dump()));
    if (!group) return failed_group(group.error());
    return std::move(*group);
}

}  // namespace

std::vector<StreamGroup> gather_playlist_groups(const cloud::CloudClient& cloud, const SourcesResolveRequest& request) {
    if (auto token = cloud::require_access_token(); !token) return {failed_group(token.error())};
    iptv::MediaSourcePlaylists playlists = iptv::media_source_playlists(cloud);
    if (playlists.sources.empty()) {
        // The account's failure is reported only when no playlist was found at all.
        if (playlists.account_error) return {failed_group("Failed to list playlists: " + *playlists.account_error)};
        return {};
    }
    iptv::PlaylistLinkQuery query;
    query.kind = playlist_kind_word(request.type);
    query.title = request.title.value_or("");
    query.tmdb_id = request.tmdb;
    query.imdb_id = request.imdb;
    query.year = request.year;
    query.season = request.season;
    query.episode = request.episode;
    // All lookups run together; their groups keep the list's order.
    std::vector<std::future<ordered_json>> lookups;
    // Query and source are captured by copy, so no task depends on the loop variable.
    for (const auto& source : playlists.sources)
        lookups.push_back(std::async(std::launch::async, [query, source] {
            try {
                return iptv::find_playlist_links(query, source);
            } catch (const std::exception& e) {
                ordered_json failed;
                failed["kind"] = "PLAYLIST";
                failed["label"] = source.name;
                // `read_stored_group` requires "items", so a failed lookup carries an empty list.
                failed["items"] = ordered_json::array();
                failed["error"] = e.what();
                return failed;
            }
        }));
    std::vector<StreamGroup> groups;
    // `get` waits for each task in list order, whichever finishes first.
    for (auto& lookup : lookups) groups.push_back(group_of(lookup.get()));
    return groups;
}

}  // namespace brivanta::streams
