// The signed-in profile's content settings and the kids rules of the TMDB catalogue screens:
// `load_content_filter` reads "settings.profile.{}.content.v1" and lays the kids-profile
// rules over it; `passes_content_filter` decides for one TMDB result; `append_kids_filter`
// and `without_genres_param` are the query parts that restrict a TMDB discover query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace brivanta::catalog {

struct ContentFilter {
    bool hide_adult = true;
    std::vector<int64_t> blocked_movie_genre_ids;
    std::vector<int64_t> blocked_tv_genre_ids;
    bool kids = false;  // the signed-in profile is a kids profile

    bool operator==(const ContentFilter&) const = default;
};

// TMDB genres of the kids rules.
inline constexpr int64_t kGenreHorror = 27;
inline constexpr int64_t kGenreThriller = 53;

// The filter from a stored content record (any JSON value) and the kids flag: hideAdult is
// the record's boolean, else true; the lists keep integers from 1 up, in order. For a kids
// profile hideAdult is forced on and 27, 53 (movies) and 27 (series) are appended when
// missing.
ContentFilter content_filter_from_value(const json& stored, bool kids);

// The filter of the profile in the stored session; never fails (any read problem gives the
// defaults, the kids rule still applies).
ContentFilter load_content_filter();

// Whether one TMDB result may be shown under `filter`; `media` is "movie", "tv" or another
// word (which checks both blocked lists).
bool passes_content_filter(const json& result, std::string_view media, const ContentFilter& filter);

// Restricts a discover query to children's titles: "&include_adult=false" unless the query
// has "include_adult=", then the certification and genres of "tv" or "movie".
void append_kids_filter(std::string& query, std::string_view media_type);

// "&without_genres=" and the ids joined by ",", or nothing for an empty list.
std::string without_genres_param(const std::vector<int64_t>& ids);

// The blocked list of a media type: series for "tv", movies for anything else.
const std::vector<int64_t>& blocked_genres_for(const ContentFilter& filter, std::string_view media_type);

}  // namespace brivanta::catalog
