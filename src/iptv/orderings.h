// The fixed orders of the playlist screens and the on-demand catalogue, as comparisons for a
// stable sort ("a goes before b"): playlist rows (Primary, then media sources, then by name
// with A-Z folded), the account ids of the media-source limit (the kept id, then Primary
// playlists, then the rest), local media sources (non-Primary first), and catalogue titles
// and categories (by their full Unicode lower-case names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "iptv/records.h"
#include "iptv/local_playlists.h"

namespace brivanta::iptv {

// One row of the playlist list.
struct PlaylistRow {
    int64_t id = 0;
    std::string name;
    std::string playlist_type;
    bool is_active = false;
    bool enabled_as_media_source = false;
    bool is_primary_live_tv = false;
    bool catalog_cached = false;
};

bool compare_playlist_rows(const PlaylistRow& a, const PlaylistRow& b);

// Ranks account playlist ids for the media-source limit: the kept id 0, an id with a record
// whose "is_primary_live_tv" is truthy 1, any other 2.
class PrimaryLiveTvFirst {
public:
    PrimaryLiveTvFirst(int64_t kept_id, const std::vector<iptv::PlaylistRecord>& records);
    bool operator()(int64_t a, int64_t b) const { return rank(a) < rank(b); }
    int rank(int64_t id) const;

private:
    int64_t kept_;
    std::vector<int64_t> primary_ids_;
};

bool local_media_source_before(const LocalPlaylistRow& a, const LocalPlaylistRow& b);

// Names compared by their Unicode lower-case forms, byte by byte.
bool catalog_name_before(std::string_view a, std::string_view b);

}  // namespace brivanta::iptv
