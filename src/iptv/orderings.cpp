#include "iptv/orderings.h"

#include <algorithm>

#include "core/text.h"
#include "iptv/unicode_text.h"

namespace brivanta::iptv {

bool compare_playlist_rows(const PlaylistRow& a, const PlaylistRow& b) {
    if (a.is_primary_live_tv != b.is_primary_live_tv) return a.is_primary_live_tv;
    if (a.enabled_as_media_source != b.enabled_as_media_source) return a.enabled_as_media_source;
    return ascii_lower(a.name) < ascii_lower(b.name);
}

PrimaryLiveTvFirst::PrimaryLiveTvFirst(int64_t kept_id, const std::vector<iptv::PlaylistRecord>& records)
    : kept_(kept_id) {
    for (const auto& r : records) {
        if (!r.is_object()) continue;
        auto it = r.find("is_primary_live_tv");
        if (it != r.end() && iptv::json_truthy(*it)) primary_ids_.push_back(iptv::playlist_record_id(r));
    }
}

int PrimaryLiveTvFirst::rank(int64_t id) const {
    if (id == kept_) return 0;
    return std::find(primary_ids_.begin(), primary_ids_.end(), id) != primary_ids_.end() ? 1 : 2;
}

bool local_media_source_before(const LocalPlaylistRow& a, const LocalPlaylistRow& b) {
    return !a.is_primary_live_tv && b.is_primary_live_tv;
}

bool catalog_name_before(std::string_view a, std::string_view b) { return unicode_lower(a) < unicode_lower(b); }

}  // namespace brivanta::iptv
