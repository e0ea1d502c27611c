// The title page record (`DetailDto`) with its people, seasons, episodes and trailers; how it
// is built from TMDB's detail reply, from the cloud service's detail data, and how cloud data
// completes a TMDB record; the season reply of the episode list. Pure: no requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::catalog {

struct DetailPersonDto {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> character;  // cast entries only
    std::optional<std::string> job;        // crew entries only
    std::optional<std::string> profile;
};

struct EpisodeDto {
    int32_t episode_number = 0;
    std::string name;
    std::optional<std::string> overview;
    std::optional<std::string> still;
    std::optional<int32_t> runtime_minutes;
    std::optional<std::string> air_date;
};

struct SeasonDto {
    int32_t season_number = 0;
    std::optional<std::string> name;
    std::optional<int32_t> episode_count;
    std::optional<std::string> poster;
    std::vector<EpisodeDto> episodes;
};

struct DetailTrailerDto {
    std::string id;  // the YouTube video key
    std::string name;
    std::string kind;  // "Trailer" or "Teaser"
};

// The working form of a trailer while the list is ordered: 0 an official trailer, 1 another
// trailer, 2 an official teaser, 3 another teaser.
struct TrailerCandidate {
    uint8_t rank = 0;
    std::string key;
    std::string name;
    std::string kind;
};

struct DetailDto {
    std::string id;
    std::string title;
    std::string poster;
    std::optional<std::string> logo;
    std::optional<std::string> backdrop;
    std::optional<int32_t> year;
    std::string type;
    std::string overview;
    std::optional<std::string> tmdb;
    std::optional<std::string> imdb;
    std::vector<std::string> genres;
    std::optional<double> rating_tmdb;
    std::optional<std::string> rating_imdb;
    std::optional<int32_t> runtime_minutes;
    std::optional<std::string> status;
    std::vector<DetailPersonDto> casts;
    std::vector<SeasonDto> seasons;
    std::vector<DetailTrailerDto> trailers;
    std::optional<bool> in_watchlist;
    std::optional<std::string> watchlist_id;
    std::string source;  // "tmdb", "merged" or "cloud"
    bool partial = false;
};

// Each written with its keys in field order; absent optional fields are left out.
ordered_json to_json(const DetailPersonDto& person);
ordered_json to_json(const EpisodeDto& episode);
ordered_json to_json(const SeasonDto& season);
ordered_json to_json(const DetailTrailerDto& trailer);
ordered_json to_json(const DetailDto& detail);

enum class PersonRole { Cast, Crew };

std::optional<DetailPersonDto> person_from_json(const json& value, PersonRole role);
std::vector<DetailPersonDto> collect_people(const json& list, PersonRole role);
std::optional<SeasonDto> season_from_json(const json& value);
std::optional<TrailerCandidate> trailer_from_json(const json& value);
std::optional<EpisodeDto> episode_from_json(const json& value);

// "series" for "tv", "movie" otherwise.
std::string detail_type_word(std::string_view media_type);

// The record of TMDB's detail reply for the media type of the request ("movie" or "tv");
// fails with "TMDB detail missing id".
Result<DetailDto> tmdb_detail_to_record(const json& reply, const std::string& media_type);

// The record of the cloud's detail data when it is the only source; fails with
// "Cloud detail missing poster".
Result<DetailDto> cloud_detail_to_record(const json& data, const std::string& media_type,
                                         const std::string& tmdb_id);

// Fills the gaps of `record` from cloud detail data; "tmdb" becomes "merged".
void merge_cloud_detail(DetailDto& record, const json& data);

// The season reply of TMDB as a season with its episodes (episodeCount = their number).
SeasonDto season_from_reply(const json& reply, int32_t requested_season);

}  // namespace brivanta::catalog
