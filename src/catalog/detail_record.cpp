/*
 * Turns untrusted JSON into the title page record and writes that record back as ordered JSON. One
 * path reads a TMDB detail reply, the other reads cloud detail data, and both share the same
 * person reader. A merge step then fills what a TMDB record still lacks. Missing or wrongly typed
 * members usually become an absent field, an empty text or a default. Only a missing TMDB id or a
 * missing cloud poster makes a whole record fail. The functions keep no state between calls, so
 * the one order that matters is building a record before merging into it.
 */
#include "catalog/detail_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "catalog/title_card.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::catalog {

namespace {

std::string trimmed(const std::string& s) { return std::string(trim_space(s)); }


// An empty path gives no URL at all, so callers never build an image address that has a size but
// no file name.
std::optional<std::string> poster_url(const json& object, std::string_view key) {
    if (auto p = non_empty_string(member(object, key))) return tmdb_image_url(kPosterSize, *p);
    return std::nullopt;
}

// A decimal number written as text, read whole (no blanks around it).
std::optional<double> read_float_text(const std::string& text) {
    // from_chars skips no leading blanks and stops at the first character it can't use. "7.9"
    // therefore reads as 7.9, while "7.9/10" stops at the slash, fails the end test below and
    // gives nothing.
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Takes a pointer so that the result of a failed member lookup can be passed straight in. Elements
// that are not text are dropped and the rest keep their order.
std::vector<std::string> text_elements(const json* list) {
    std::vector<std::string> out;
    if (!list || !list->is_array()) return out;
    for (const auto& v : *list)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

std::optional<std::string> cloud_imdb(const json& data) {
    const json* ids = member(data, "ids");
    return ids ? id_text(member(*ids, "imdb")) : std::nullopt;
}

std::optional<std::string> cloud_imdb_rating(const json& data) {
    const json* rating = member(data, "rating");
    auto imdb = rating ? non_empty_string(member(*rating, "imdb")) : std::nullopt;
    // The text "0" counts as no rating. Returning nothing keeps the key out of the written record
    // and leaves the gap open for a later merge.
    if (imdb && *imdb == "0") return std::nullopt;
    return imdb;
}

// Scores each logo as votes times 10, plus width, plus a language bonus, and keeps the highest.
// Language is a preference and not a filter: an English logo with 3 votes and width 500 scores 30
// + 500 + 10000 = 10530, but one without a language, with 600 votes and width 2000, scores 6000 +
// 2000 + 5000 = 13000 and wins.
std::optional<std::string> choose_logo(const json& reply) {
    const json* images = member(reply, "images");
    const json* logos = images ? member(*images, "logos") : nullptr;
    if (!logos || !logos->is_array()) return std::nullopt;
    std::optional<std::string> best;
    int64_t best_score = 0;
    for (const auto& logo : *logos) {
        auto path = non_empty_string(member(logo, "file_path"));
        if (!path) continue;
        int64_t votes = as_int64(member(logo, "vote_count")).value_or(0);
        // The cap stops a huge image from winning on size alone: a width of 4000 counts as 2000,
        // which is worth 200 votes and stays below either language bonus.
        int64_t width = std::min<int64_t>(as_int64(member(logo, "width")).value_or(0), 2000);
        const json* lang = member(logo, "iso_639_1");
        const std::string* lang_text = as_string(lang);
        // A logo with no language, or an empty one, usually suits any viewer better than one in a
        // foreign language, so it ranks between English and the rest.
        int64_t bonus = (lang_text && *lang_text == "en") ? 10000 : (!lang_text || lang_text->empty()) ? 5000 : 0;
        // Saturating arithmetic: a hostile vote count must not overflow.
        int64_t score;
        // A vote count of 10^18 times 10 no longer fits in 64 bits, so the score becomes
        // INT64_MAX. The sign of the votes picks the limit, because the width is at most 2000 and
        // the bonus is never negative.
        if (__builtin_mul_overflow(votes, int64_t{10}, &score) || __builtin_add_overflow(score, width, &score) ||
            __builtin_add_overflow(score, bonus, &score))
            score = votes < 0 ? INT64_MIN : INT64_MAX;
        // The test on best lets the first usable logo in even when its score is zero or negative.
        // The strict comparison keeps the earlier logo when two scores are equal.
        if (!best || score > best_score) {
            best = *path;
            best_score = score;
        }
    }
    if (!best) return std::nullopt;
    return tmdb_image_url(kPosterSize, *best);
}

}  // namespace

// An id of 0 means that the source gave no whole number for it; the key is written all the same.
ordered_json to_json(const DetailPersonDto& p) {
    ordered_json o;
    o["id"] = p.id;
    o["name"] = p.name;
    if (p.character) o["character"] = *p.character;
    if (p.job) o["job"] = *p.job;
    if (p.profile) o["profile"] = *p.profile;
    return o;
}

ordered_json to_json(const EpisodeDto& e) {
    ordered_json o;
    o["episodeNumber"] = e.episode_number;
    o["name"] = e.name;
    if (e.overview) o["overview"] = *e.overview;
    if (e.still) o["still"] = *e.still;
    if (e.runtime_minutes) o["runtimeMinutes"] = *e.runtime_minutes;
    if (e.air_date) o["airDate"] = *e.air_date;
    return o;
}

ordered_json to_json(const SeasonDto& s) {
    ordered_json o;
    o["seasonNumber"] = s.season_number;
    if (s.name) o["name"] = *s.name;
    if (s.episode_count) o["episodeCount"] = *s.episode_count;
    if (s.poster) o["poster"] = *s.poster;
    // The array is written even when empty, as it is for seasons that come from a detail reply,
    // which are read without their episodes.
    ordered_json episodes = ordered_json::array();
    for (const auto& e : s.episodes) episodes.push_back(to_json(e));
    o["episodes"] = std::move(episodes);
    return o;
}

ordered_json to_json(const DetailTrailerDto& t) {
    return ordered_json{{"id", t.id}, {"name", t.name}, {"kind", t.kind}};
}

// Title, poster, overview and the lists are written even when empty, so a reader finds these keys
// in every record.
ordered_json to_json(const DetailDto& d) {
    ordered_json o;
    o["id"] = d.id;
    o["title"] = d.title;
    o["poster"] = d.poster;
    if (d.logo) o["logo"] = *d.logo;
    if (d.backdrop) o["backdrop"] = *d.backdrop;
    if (d.year) o["year"] = *d.year;
    o["type"] = d.type;
    o["overview"] = d.overview;
    if (d.tmdb) o["tmdb"] = *d.tmdb;
    if (d.imdb) o["imdb"] = *d.imdb;
    o["genres"] = d.genres;
    // nlohmann writes a number that is not finite as null, as the record wants.
    if (d.rating_tmdb) o["ratingTmdb"] = *d.rating_tmdb;
    if (d.rating_imdb) o["ratingImdb"] = *d.rating_imdb;
    if (d.runtime_minutes) o["runtimeMinutes"] = *d.runtime_minutes;
    if (d.status) o["status"] = *d.status;
    ordered_json casts = ordered_json::array();
    for (const auto& p : d.casts) casts.push_back(to_json(p));
    o["casts"] = std::move(casts);
    ordered_json seasons = ordered_json::array();
    for (const auto& s : d.seasons) seasons.push_back(to_json(s));
    o["seasons"] = std::move(seasons);
    ordered_json trailers = ordered_json::array();
    for (const auto& t : d.trailers) trailers.push_back(to_json(t));
    o["trailers"] = std::move(trailers);
    if (d.in_watchlist) o["inWatchlist"] = *d.in_watchlist;
    if (d.watchlist_id) o["watchlistId"] = *d.watchlist_id;
    o["source"] = d.source;
    o["partial"] = d.partial;
    return o;
}

std::string detail_type_word(std::string_view media_type) { return type_word(media_type); }

// Reads one cast or crew entry from either source. A usable name is the one requirement; an entry
// without it is dropped, and other missing members leave their field at its default.
std::optional<DetailPersonDto> person_from_json(const json& value, PersonRole role) {
    if (!value.is_object()) return std::nullopt;
    const std::string* name = as_string(member(value, "name"));
    if (!name) return std::nullopt;
    DetailPersonDto p;
    // Trimming comes before the empty test, so a name made only of blanks is rejected too.
    p.name = trimmed(*name);
    if (p.name.empty()) return std::nullopt;
    p.id = as_int64(member(value, "id")).value_or(0);

    const json* profile = member(value, "profile_path");
    // The second key is tried only when the first is absent. A profile_path that is present but is
    // not text leaves the person without a picture.
    if (!profile) profile = member(value, "profile");
    if (const std::string* text = as_string(profile)) {
        std::string t = trimmed(*text);
        if (!t.empty()) {
            // A full web address is kept as it is, a path such as "/abc.jpg" becomes a TMDB image
            // URL, and any other text passes through unchanged.
            if (t.starts_with("http://") || t.starts_with("https://")) p.profile = t;
            else if (t[0] == '/') p.profile = tmdb_image_url(kPosterSize, t);
            else p.profile = t;
        }
    }
    // Blank text becomes an absent value, which keeps the key out of the output and lets the job
    // fall back to the department.
    auto trimmed_member = [&](std::string_view key) -> std::optional<std::string> {
        const std::string* s = as_string(member(value, key));
        if (!s) return std::nullopt;
        std::string t = trimmed(*s);
        if (t.empty()) return std::nullopt;
        return t;
    };
    if (role == PersonRole::Cast) {
        p.character = trimmed_member("character");
    } else {
        p.job = trimmed_member("job");
        if (!p.job) p.job = trimmed_member("department");
    }
    return p;
}

// Keeps the order of the list and does not remove duplicates, so a person listed for two jobs
// appears twice.
std::vector<DetailPersonDto> collect_people(const json& list, PersonRole role) {
    std::vector<DetailPersonDto> out;
    if (!list.is_array()) return out;
    for (const auto& v : list)
        if (auto p = person_from_json(v, role)) out.push_back(std::move(*p));
    return out;
}

// Reads a season as listed in a detail reply. The number is required because sorting and the test
// for regular seasons depend on it; the episode count is the one the reply states, since no
// episodes are read here.
std::optional<SeasonDto> season_from_json(const json& value) {
    auto number = as_int64(member(value, "season_number"));
    if (!number) return std::nullopt;
    SeasonDto s;
    s.season_number = low_32(*number);
    if (const std::string* name = as_string(member(value, "name"))) s.name = *name;
    if (auto count = as_int64(member(value, "episode_count"))) s.episode_count = low_32(*count);
    s.poster = poster_url(value, "poster_path");
    return s;
}

// Accepts only YouTube trailers and teasers with a plausible key. The site is compared without
// regard to case, but the type must match exactly, so "trailer" in lower case is rejected.
std::optional<TrailerCandidate> trailer_from_json(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const std::string* site = as_string(member(value, "site"));
    if (!site || site->size() != 7 || ascii_lower(*site) != "youtube") return std::nullopt;
    const std::string* type = as_string(member(value, "type"));
    if (!type || (*type != "Trailer" && *type != "Teaser")) return std::nullopt;
    const std::string* key = as_string(member(value, "key"));
    // The key is passed on as the trailer's id, so its length and characters are limited here to
    // letters, digits, '-' and '_'.
    if (!key || key->size() < 6 || key->size() > 20) return std::nullopt;
    for (char c : *key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return std::nullopt;
    }
    const json* official = member(value, "official");
    // A missing flag, or one that is not a boolean, counts as not official.
    bool is_official = official && official->is_boolean() && official->get<bool>();
    TrailerCandidate t;
    t.kind = *type;
    t.key = *key;
    t.name = non_empty_string(member(value, "name")).value_or(*type);
    // The kind weighs more than the official flag: an unofficial trailer gets 0 + 1 = 1 and so
    // comes before an official teaser with 2 + 0 = 2.
    t.rank = static_cast<uint8_t>((*type == "Trailer" ? 0 : 2) + (is_official ? 0 : 1));
    return t;
}

// Only the episode number is required. A name that is missing or not text becomes "Episode", while
// an empty name is kept; an empty overview is treated as absent.
std::optional<EpisodeDto> episode_from_json(const json& value) {
    auto number = as_int64(member(value, "episode_number"));
    if (!number) return std::nullopt;
    EpisodeDto e;
    e.episode_number = low_32(*number);
    const std::string* name = as_string(member(value, "name"));
    e.name = name ? *name : "Episode";
    e.overview = non_empty_string(member(value, "overview"));
    if (auto still = non_empty_string(member(value, "still_path"))) e.still = tmdb_image_url(kPosterSize, *still);
    if (auto runtime = as_int64(member(value, "runtime"))) e.runtime_minutes = low_32(*runtime);
    if (const std::string* air = as_string(member(value, "air_date"))) e.air_date = *air;
    return e;
}

// Fails only when the id is missing, since the record's own id is built from it; other gaps are
// tolerated. The media type comes from the request and decides which runtime member is read and
// whether seasons are read at all.
Result<DetailDto> tmdb_detail_to_record(const json& reply, const std::string& media_type) {
    auto n = as_int64(member(reply, "id"));
    if (!n) return fail("TMDB detail missing id");
    DetailDto d;
    const json* title = member(reply, "title");
    // TMDB names a movie in "title" and a series in "name"; the release date further down follows
    // the same pattern.
    if (!title) title = member(reply, "name");
    const std::string* title_text = as_string(title);
    d.title = title_text ? *title_text : "Untitled";
    // A missing poster becomes an empty text, which merge_cloud_detail recognises as a gap to
    // fill.
    d.poster = poster_url(reply, "poster_path").value_or("");
    if (auto b = non_empty_string(member(reply, "backdrop_path"))) d.backdrop = tmdb_image_url(kBackdropSize, *b);
    const std::string* overview = as_string(member(reply, "overview"));
    d.overview = overview ? *overview : "";

    const json* date = member(reply, "release_date");
    if (!date) date = member(reply, "first_air_date");
    if (const std::string* text = as_string(date)) d.year = leading_year(*text);

    if (const json* genres = member(reply, "genres"); genres && genres->is_array())
        for (const auto& g : *genres)
            if (const std::string* name = as_string(member(g, "name"))) d.genres.push_back(*name);

    d.rating_tmdb = as_double(member(reply, "vote_average"));

    // A series gives a list of episode lengths, of which the first is used; the empty test must
    // come before the access to element 0. A movie gives a single number.
    if (media_type == "tv") {
        const json* times = member(reply, "episode_run_time");
        if (times && times->is_array() && !times->empty())
            if (auto first = as_int64(&(*times)[0])) d.runtime_minutes = low_32(*first);
    } else if (auto runtime = as_int64(member(reply, "runtime"))) {
        d.runtime_minutes = low_32(*runtime);
    }
    if (const std::string* status = as_string(member(reply, "status"))) d.status = *status;
    if (const json* external = member(reply, "external_ids")) d.imdb = non_empty_string(member(*external, "imdb_id"));

    if (const json* credits = member(reply, "credits")) {
        // Cast and crew share one list, with the cast first. The role passed here decides whether
        // an entry can carry a character or a job.
        if (const json* cast = member(*credits, "cast")) d.casts = collect_people(*cast, PersonRole::Cast);
        if (const json* crew = member(*credits, "crew"))
            for (auto& p : collect_people(*crew, PersonRole::Crew)) d.casts.push_back(std::move(p));
    }

    if (media_type == "tv") {
        if (const json* seasons = member(reply, "seasons"); seasons && seasons->is_array())
            for (const auto& s : *seasons)
                if (auto season = season_from_json(s)) d.seasons.push_back(std::move(*season));
        // Season 0 holds specials and is dropped only when a regular season exists: numbers 0, 2,
        // 1 end up as 1, 2, while a title with season 0 alone keeps it. The check has to run
        // before the erase.
        bool any_regular = std::any_of(d.seasons.begin(), d.seasons.end(),
                                       [](const SeasonDto& s) { return s.season_number > 0; });
        if (any_regular)
            std::erase_if(d.seasons, [](const SeasonDto& s) { return s.season_number <= 0; });
        std::stable_sort(d.seasons.begin(), d.seasons.end(),
                         [](const SeasonDto& a, const SeasonDto& b) { return a.season_number < b.season_number; });
    }

    if (const json* videos = member(reply, "videos")) {
        if (const json* results = member(*videos, "results"); results && results->is_array()) {
            std::vector<TrailerCandidate> candidates;
            for (const auto& v : *results)
                if (auto t = trailer_from_json(v)) candidates.push_back(std::move(*t));
            // The stable sort keeps the reply's order among videos of equal rank. The rank has
            // served its purpose after this and is not copied into the record.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const TrailerCandidate& a, const TrailerCandidate& b) { return a.rank < b.rank; });
            for (auto& c : candidates) d.trailers.push_back({std::move(c.key), std::move(c.name), std::move(c.kind)});
        }
    }
    d.logo = choose_logo(reply);

    // The id uses the request's word, as in "tmdb:tv:42", while the type field of the same record
    // says "series".
    d.id = "tmdb:" + media_type + ":" + std::to_string(*n);
    d.type = detail_type_word(media_type);
    d.tmdb = std::to_string(*n);
    d.source = "tmdb";
    return d;
}

// Builds a record from cloud data alone. Unlike the TMDB path it insists on a poster, and it
// leaves year, runtime, logo, seasons and trailers unset.
Result<DetailDto> cloud_detail_to_record(const json& data, const std::string& media_type,
                                         const std::string& tmdb_id) {
    DetailDto d;
    const std::string* name = as_string(member(data, "name"));
    d.title = name ? *name : "Untitled";
    auto poster = non_empty_string(member(data, "poster"));
    if (!poster) return fail("Cloud detail missing poster");
    d.poster = *poster;
    d.backdrop = non_empty_string(member(data, "background"));
    const std::string* description = as_string(member(data, "description"));
    d.overview = description ? *description : "";
    const json* ids = member(data, "ids");
    // The cloud's own TMDB id wins over the requested one. Because of the fallback the field is
    // set from here on, which the dereference in the id below relies on.
    d.tmdb = (ids ? id_text(member(*ids, "tmdb")) : std::nullopt).value_or(tmdb_id);
    d.imdb = cloud_imdb(data);
    d.genres = text_elements(member(data, "genre"));
    // This source gives the rating as text, so it must be parsed; text that is not wholly a number
    // leaves the rating absent.
    if (const json* rating = member(data, "rating"))
        if (const std::string* tmdb_rating = as_string(member(*rating, "tmdb")))
            d.rating_tmdb = read_float_text(*tmdb_rating);
    d.rating_imdb = cloud_imdb_rating(data);
    if (const std::string* status = as_string(member(data, "status"))) d.status = *status;
    if (const json* casts = member(data, "casts")) d.casts = collect_people(*casts, PersonRole::Cast);
    if (const json* crew = member(data, "crew"))
        for (auto& p : collect_people(*crew, PersonRole::Crew)) d.casts.push_back(std::move(p));
    d.id = "tmdb:" + media_type + ":" + *d.tmdb;
    d.type = detail_type_word(media_type);
    d.source = "cloud";
    return d;
}

// Values already in the record win, and a cloud value is used only where a field is absent or
// empty. Title, people, seasons and the TMDB rating are not touched.
void merge_cloud_detail(DetailDto& d, const json& data) {
    if (data.is_object()) {
        if (!d.imdb) d.imdb = cloud_imdb(data);
        if (!d.rating_imdb) d.rating_imdb = cloud_imdb_rating(data);
        if (d.overview.empty())
            if (const std::string* s = as_string(member(data, "description"))) d.overview = *s;
        if (d.genres.empty())
            if (const json* genre = member(data, "genre"); genre && genre->is_array()) d.genres = text_elements(genre);
        if (d.poster.empty())
            if (const std::string* s = as_string(member(data, "poster"))) d.poster = *s;
        if (!d.backdrop) d.backdrop = non_empty_string(member(data, "background"));
    }
    // Only a "tmdb" source changes, so a record built from the cloud alone keeps its mark and a
    // second merge leaves "merged" as it is.
    if (d.source == "tmdb") d.source = "merged";
}

// Cannot fail: a reply that is not an object gives the requested season with no episodes and a
// count of 0. Otherwise a season number in the reply replaces the requested one.
SeasonDto season_from_reply(const json& reply, int32_t requested_season) {
    SeasonDto s;
    s.season_number = requested_season;
    if (!reply.is_object()) {
        s.episode_count = 0;
        return s;
    }
    if (auto n = as_int64(member(reply, "season_number"))) s.season_number = low_32(*n);
    if (const json* episodes = member(reply, "episodes"); episodes && episodes->is_array())
        for (const auto& e : *episodes)
            if (auto ep = episode_from_json(e)) s.episodes.push_back(std::move(*ep));
    if (const std::string* name = as_string(member(reply, "name"))) s.name = *name;
    s.poster = poster_url(reply, "poster_path");
    // Counts the episodes kept, not those sent: if one of ten entries has no episode number, the
    // count is 9 and matches the list.
    s.episode_count = static_cast<int32_t>(s.episodes.size());
    return s;
}

}  // namespace brivanta::catalog
