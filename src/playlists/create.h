// `playlists_create`: adds an Xtream panel or an M3U link to the account: the form is
// checked and the playlist proven to answer, the record posted, its id found, its roles
// written (always a Media Source, Primary when asked), the Media Source limit kept, its first
// import started, and its `PlaylistRow` answered. No rollback: a later failure leaves the
// earlier writes in place. Error texts never quote the playlist's password.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/client.h"
#include "core/result.h"
#include "import/import_jobs.h"
#include "playlists/rows.h"

namespace brivanta::playlists {

struct PlaylistCreateRequest {
    std::string playlist_type;
    std::string url;
    std::string username;
    std::string password;
    std::optional<std::string> name;
    bool make_primary = true;
    bool vod_catalog = false;
};

// The record's display name: the first present of "name_collection", "collection_name",
// "name" when it is a string; else empty.
std::string playlist_record_name(const iptv::PlaylistRecord& record);

// `text` as an error text may quote it: every occurrence of `secret`, as typed and as a JSON
// string holds it, replaced by "•••", then cut to `budget` bytes (cut_text).
std::string quote_without_secret(std::string text, std::string_view secret, size_t budget);

// `timing` is the first import's (tests run it inline).
Result<PlaylistRow> create_playlist(std::shared_ptr<const cloud::CloudClient> cloud, const PlaylistCreateRequest& request,
                                    const import::ImportTiming& timing = {});

}  // namespace brivanta::playlists
