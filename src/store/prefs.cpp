/*
 * Turns a settings key and a JSON value into a normalized record and keeps one file per key. The
 * key is classified first, since its kind selects both the default record and the rules for the
 * members. Normalizing lays the given members over the defaults, applies the rules in place and
 * stamps the version. A write can run these rules strictly and be refused, while a read runs them
 * leniently and shortens what is over a limit. When no prefs file exists, a read of some kinds
 * looks for an older copy in the cache folder, normalizes it and saves it as the new file.
 */
#include "store/prefs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/result.h"
#include "core/files.h"
#include "core/remote_json.h"
#include "core/strict_json.h"
#include "core/text.h"

namespace brivanta::store {
namespace fs = std::filesystem;

namespace {

// The closing dot keeps the two prefixes apart: "settings.profileDevice.x" does not start with
// "settings.profile.".
constexpr std::string_view kProfilePrefix = "settings.profile.";
constexpr std::string_view kProfileDevicePrefix = "settings.profileDevice.";
constexpr std::string_view kNotObject = "Prefs value must be a JSON object";
constexpr std::string_view kTooManyPlaylistLayouts = "On-demand favourites are kept for at most 8 playlists";

struct DeviceKey {
    std::string_view key;
    PrefsKind kind;
};
// Matched as whole keys, so these records carry no profile id.
constexpr DeviceKey kDeviceKeys[] = {
    {"settings.device.av.v1", PrefsKind::Av},
    {"settings.device.ui.v1", PrefsKind::Ui},
    {"settings.device.browseSort.v1", PrefsKind::BrowseSort},
    {"settings.device.liveSort.v1", PrefsKind::LiveSort},
    {"settings.device.liveRecent.v1", PrefsKind::LiveRecent},
    {"settings.device.playlistVod.v1", PrefsKind::PlaylistVod},
};

struct Suffix {
    std::string_view suffix;
    PrefsKind kind;
};

Result<PrefsKey> with_profile_id(PrefsKind kind, std::string_view id) {
    BRV_CHECK(validate_prefs_profile_id(id));
    return PrefsKey{kind, std::string(id)};
}

// Cuts the first matching suffix off and checks what remains as the profile id: "p1.catalog.v1"
// with ".catalog.v1" gives "p1". A bare suffix leaves an empty id, which the id check refuses.
Result<PrefsKey> by_suffix(std::string_view rest, std::initializer_list<Suffix> suffixes) {
    for (const auto& s : suffixes)
        if (rest.ends_with(s.suffix)) return with_profile_id(s.kind, rest.substr(0, rest.size() - s.suffix.size()));
    return fail("Unknown prefs key: settings profile suffix " + std::string(rest));
}

// ---- shared value rules --------------------------------------------------------------------

const json* member(const json& record, const char* name) {
    auto it = record.find(name);
    return it == record.end() ? nullptr : &*it;
}

// The text rule: the trimmed string when its byte length is in [lo, hi].
std::optional<std::string> text_rule(const json* v, size_t lo, size_t hi) {
    // Length is counted in bytes after trimming, and a text that is too long is dropped whole, not
    // cut. With lo = 1 a string of spaces counts as absent.
    if (!v || !v->is_string()) return std::nullopt;
    std::string_view t = trim_space(v->get_ref<const std::string&>());
    if (t.size() < lo || t.size() > hi) return std::nullopt;
    return std::string(t);
}

std::optional<bool> bool_rule(const json* v) {
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<double> number_of(const json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Rounds halves away from zero, clamps, and gives an integer.
int64_t rounded_clamped(double d, double lo, double hi) {
    // The clamp comes before the cast because casting a double outside the int64 range is
    // undefined; 1e300 with bounds 12 and 96 gives 96.
    return static_cast<int64_t>(std::clamp(std::round(d), lo, hi));
}

// Sets `name` to the text rule's result, or to `fallback` (null when none).
void set_text(json& r, const char* name, size_t lo, size_t hi, const json& fallback) {
    // The rule returns its own copy of the string, so overwriting the member it was read from is
    // harmless.
    auto t = text_rule(member(r, name), lo, hi);
    r[name] = t ? json(*t) : fallback;
}

// Sets `name` to the text rule's result, or removes it.
void set_text_or_remove(json& r, const char* name, size_t lo, size_t hi) {
    auto t = text_rule(member(r, name), lo, hi);
    if (t) r[name] = *t;
    else r.erase(name);
}

void set_bool(json& r, const char* name, bool fallback) {
    // Only a JSON boolean counts: 1 or "true" gives the fallback, as a missing member does.
    r[name] = bool_rule(member(r, name)).value_or(fallback);
}

void set_list(json& r, const char* name, size_t limit) {
    const json* v = member(r, name);
    // A missing member is passed on as null, which the list cleaner turns into an empty array, so
    // the member is an array afterwards in every case.
    r[name] = clean_string_list(v ? *v : json(), limit);
}

// A string equal to one of `allowed` stays; anything else gives `fallback`.
void set_choice(json& r, const char* name, std::initializer_list<std::string_view> allowed,
                std::string_view fallback) {
    // The comparison is exact, without trimming or case folding, and a match returns with the
    // member untouched.
    const json* v = member(r, name);
    if (v && v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        for (auto a : allowed)
            if (s == a) return;
    }
    r[name] = std::string(fallback);
}

// ---- kind rules ----------------------------------------------------------------------------

Status content_rules(json& r, bool strict) {
    const json* m = member(r, "blockedMovieGenreIds");
    const json* t = member(r, "blockedTvGenreIds");
    auto movie = clean_genre_ids(m ? *m : json());
    auto tv = clean_genre_ids(t ? *t : json());
    // The limit counts different ids over both lists together, so an id blocked in both counts
    // once. Movies [1, 2] and TV [2, 3, 4] hold four: a strict call fails, and a lenient one keeps
    // [1, 2] and [2, 3].
    std::set<int64_t> distinct(movie.begin(), movie.end());
    distinct.insert(tv.begin(), tv.end());
    if (distinct.size() > 3) {
        if (strict) return fail("At most 3 blocked genres");
        std::tie(movie, tv) = cap_blocked_genres(movie, tv);
    }
    r["blockedMovieGenreIds"] = movie;
    r["blockedTvGenreIds"] = tv;
    set_bool(r, "hideAdult", true);
    return {};
}

// The result holds both names exactly once, whatever came in. Known names keep the order of their
// first appearance and missing ones are added behind: ["addon", "x", "addon"] becomes ["addon",
// "playlist"].
json gate_order(const json* v) {
    json out = json::array();
    auto has = [&](std::string_view s) {
        return std::find(out.begin(), out.end(), json(s)) != out.end();
    };
    if (v && v->is_array())
        for (const auto& e : *v)
            if (e.is_string() && (e == "playlist" || e == "addon") && !has(e.get_ref<const std::string&>()))
                out.push_back(e);
    if (!has("playlist")) out.push_back("playlist");
    if (!has("addon")) out.push_back("addon");
    return out;
}

void playback_rules(json& r) {
    set_bool(r, "autoPlay", true);
    set_choice(r, "selectionMode", {"best", "manual", "custom"}, "best");
    set_list(r, "filters", 24);
    set_bool(r, "removeUnmatched", false);
    auto size = number_of(member(r, "maxFileSizeMb"));
    // The range is tested before rounding, so 0.6 is refused and not rounded up to 1. Without a
    // usable size the member is removed, so its absence stands for no limit value.
    if (size && *size >= 1 && *size < 200000) r["maxFileSizeMb"] = static_cast<int64_t>(std::round(*size));
    else r.erase("maxFileSizeMb");
    r["gateOrder"] = gate_order(member(r, "gateOrder"));
    set_text_or_remove(r, "preferredQuality", 1, 32);
}

// Builds a new object from the known members alone, so unknown style members are dropped. A member
// that fails its rule is left out and gets no default.
json subtitle_style(const json* v) {
    json out = json::object();
    if (!v || !v->is_object() || v->empty()) return out;
    if (auto t = text_rule(member(*v, "font"), 1, 80)) out["font"] = *t;
    if (auto n = number_of(member(*v, "size"))) out["size"] = rounded_clamped(*n, 12, 96);
    // Percentages snap to steps of 5 before the clamp: 103 / 5 is 20.6, rounds to 21 and gives
    // 105. A value of 30 ends at the lower bound, 50.
    if (auto n = number_of(member(*v, "sizePercent")))
        out["sizePercent"] = static_cast<int64_t>(std::clamp(std::round(*n / 5) * 5, 50.0, 200.0));
    if (auto b = bool_rule(member(*v, "backgroundOn"))) out["backgroundOn"] = *b;
    if (auto t = text_rule(member(*v, "color"), 1, 32)) out["color"] = *t;
    if (auto t = text_rule(member(*v, "background"), 1, 32)) out["background"] = *t;
    if (auto b = bool_rule(member(*v, "bold"))) out["bold"] = *b;
    if (auto b = bool_rule(member(*v, "italic"))) out["italic"] = *b;
    if (auto n = number_of(member(*v, "verticalOffset"))) out["verticalOffset"] = rounded_clamped(*n, -20, 150);
    return out;
}

// Entries keyed by `id_name`: a later entry with the same id replaces the earlier one and
// moves to the end.
void append_keyed(json& list, const char* id_name, json entry) {
    // This reference points into the entry, so the entry may be moved into the list only after the
    // search. The loop stops right after the erase, which invalidates its iterator; one match is
    // enough because ids in the list stay unique.
    const json& id = entry[id_name];
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)[id_name] == id) {
            list.erase(it);
            break;
        }
    list.push_back(std::move(entry));
}

void keep_last(json& list, size_t keep) {
    // Drops entries from the front. Since append_keyed puts a renewed entry at the end, those are
    // the ones set longest ago: 82 entries with keep = 80 lose the first two.
    if (list.size() > keep) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - keep));
}

json series_choices(const json* v) {
    json out = json::array();
    if (!v || !v->is_array()) return out;
    for (const auto& e : *v) {
        if (!e.is_object()) continue;
        auto key = text_rule(member(e, "key"), 1, 80);
        // An entry without a usable key is skipped alone; the rest of the list is still read.
        if (!key || key->find("..") != std::string::npos) continue;
        json entry = {{"key", *key}, {"off", bool_rule(member(e, "off")).value_or(false)}};
        if (auto lang = text_rule(member(e, "lang"), 1, 16)) entry["lang"] = *lang;
        append_keyed(out, "key", std::move(entry));
    }
    // The cut comes after the loop, so a repeated key does not use up room: 81 entries of which
    // two share a key leave 80 and lose nothing more.
    keep_last(out, 80);
    return out;
}

void subtitle_rules(json& r) {
    set_text(r, "preferredLang", 1, 16, nullptr);
    set_text(r, "secondaryLang", 1, 16, nullptr);
    set_bool(r, "alwaysOff", false);
    set_bool(r, "loadOnlyPreferred", false);
    set_text(r, "preferredAudioLang", 1, 16, nullptr);
    set_text(r, "secondaryAudioLang", 1, 16, nullptr);
    set_bool(r, "audioLangMigrated", false);
    r["style"] = subtitle_style(member(r, "style"));
    r["seriesChoices"] = series_choices(member(r, "seriesChoices"));
}

json audio_delays(const json* v) {
    json out = json::array();
    if (!v || !v->is_array()) return out;
    for (const auto& e : *v) {
        if (!e.is_object()) continue;
        auto route = text_rule(member(e, "route"), 1, 80);
        auto seconds = number_of(member(e, "seconds"));
        if (!route || !seconds) continue;
        // Delays are kept in tenths of a second within five seconds either way: 1.26 becomes 12.6,
        // rounds to 13 and is stored as 1.3, while 7 is stored as 5.
        double s = std::clamp(std::round(*seconds * 10) / 10, -5.0, 5.0);
        append_keyed(out, "route", json{{"route", *route}, {"seconds", s}});
    }
    keep_last(out, 20);
    return out;
}

void av_rules(json& r) {
    const json* hw = member(r, "hwdec");
    // Both "no" and "off" are read as off and stored as "off"; any other value, or none, becomes
    // "auto". The test must finish before the assignment below, because hw points at the member
    // being replaced.
    bool off = hw && hw->is_string() && (*hw == "no" || *hw == "off");
    r["hwdec"] = off ? "off" : "auto";
    set_bool(r, "demoteHdr", false);
    set_text(r, "preferredAudioLang", 1, 16, nullptr);
    set_text(r, "secondaryAudioLang", 1, 16, nullptr);
    r["audioDelays"] = audio_delays(member(r, "audioDelays"));
    set_bool(r, "downmixStereo", false);
    auto amp = number_of(member(r, "amplificationDb"));
    // A number ends as a whole number from 0 to kMaxAmplificationDb; a missing or non-numeric
    // value gives 0.
    r["amplificationDb"] = amp ? rounded_clamped(std::clamp(*amp, 0.0, double(kMaxAmplificationDb)), 0, kMaxAmplificationDb) : int64_t{0};
    set_bool(r, "matchFrameRate", false);
}

bool is_playlist_name(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

constexpr size_t kMaxPlaylistLayouts = 8;

// The playlist entries of a record: at most 8, those whose names sort first. A write (strict)
// that brings more is refused, since the store would keep an entry the writer did not mean to
// give up or drop the one it is writing; the writer drops the entries of playlists that are
// gone before it writes.
Result<json> playlist_layouts(const json* v, bool strict) {
    json out = json::object();
    if (!v || !v->is_object()) return out;
    // `json` objects iterate in byte-wise ascending order of their member names.
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!is_playlist_name(it.key()) || !it->is_object()) continue;
        // Tested only when a further valid entry turns up, so exactly eight pass, and entries with
        // a bad name or a non-object value do not count toward the limit.
        if (out.size() == kMaxPlaylistLayouts) {
            if (strict) return fail(std::string(kTooManyPlaylistLayouts));
            break;
        }
        json entry = json::object();
        // A kept entry holds exactly these four lists, empty where absent. Other members of the
        // entry are dropped, unlike unknown members at the top of a record.
        for (const char* list : {"movieCategories", "seriesCategories", "favoriteMovieIds", "favoriteSeriesIds"}) {
            const json* m = member(*it, list);
            entry[list] = clean_string_list(m ? *m : json(), 500);
        }
        out[it.key()] = std::move(entry);
    }
    return out;
}

// The starting record for a kind. Members given by the caller replace these before the rules run,
// so a default survives only where the caller sent nothing under that name.
json default_record(PrefsKind kind) {
    const json none = json::array();
    switch (kind) {
        case PrefsKind::Catalog: return {{"order", none}, {"hidden", none}};
        case PrefsKind::Content:
            return {{"hideAdult", true}, {"blockedMovieGenreIds", none}, {"blockedTvGenreIds", none}};
        case PrefsKind::Live:
            return {{"favoriteCategories", none}, {"hiddenCategories", none},
                    {"favoriteChannelIds", none}, {"hiddenChannelIds", none}};
        case PrefsKind::Playback:
            return {{"autoPlay", true}, {"selectionMode", "best"}, {"filters", none},
                    {"removeUnmatched", false}, {"gateOrder", json::array({"playlist", "addon"})}};
        case PrefsKind::Subtitle:
            return {{"preferredLang", nullptr}, {"secondaryLang", nullptr}, {"alwaysOff", false},
                    {"loadOnlyPreferred", false}, {"style", json::object()}};
        case PrefsKind::Av:
            return {{"hwdec", "auto"}, {"demoteHdr", false}, {"preferredAudioLang", nullptr},
                    {"downmixStereo", false}, {"amplificationDb", 0}};
        case PrefsKind::Ui: return {{"language", "en"}, {"appearance", "dark"}};
        case PrefsKind::BrowseSort: return {{"sortBy", "popularity.desc"}};
        case PrefsKind::LiveSort: return {{"categories", "source"}, {"channels", "source"}};
        case PrefsKind::PlaylistVod: return {{"byPlaylist", json::object()}};
        case PrefsKind::PlaylistLive:
        case PrefsKind::LiveRecent: break;
    }
    return json::object();
}

// Rewrites the members it knows in place and leaves the others in the record as they came. Only
// the Content and PlaylistVod kinds can fail, and only when strict.
Status apply_rules(PrefsKind kind, json& r, bool strict) {
    switch (kind) {
        case PrefsKind::Catalog:
            set_list(r, "order", 200);
            set_list(r, "hidden", 200);
            break;
        case PrefsKind::Content: return content_rules(r, strict);
        case PrefsKind::Live:
            for (const char* name : {"favoriteCategories", "hiddenCategories", "favoriteChannelIds", "hiddenChannelIds"})
                set_list(r, name, 500);
            break;
        case PrefsKind::Playback: playback_rules(r); break;
        case PrefsKind::Subtitle: subtitle_rules(r); break;
        case PrefsKind::Av: av_rules(r); break;
        case PrefsKind::Ui:
            set_text(r, "language", 1, 16, "en");
            // Set without looking at the incoming value, so a record of this kind has this
            // appearance whatever was sent.
            r["appearance"] = "dark";
            break;
        case PrefsKind::BrowseSort:
            set_choice(r, "sortBy", {"popularity.desc", "vote_average.desc", "release_date.desc"}, "popularity.desc");
            break;
        case PrefsKind::LiveSort:
            // "source" need not be listed: it is the fallback, so it results from itself and from
            // anything else that is not "az".
            set_choice(r, "categories", {"az"}, "source");
            set_choice(r, "channels", {"az"}, "source");
            set_text_or_remove(r, "lastChannelId", 1, 160);
            break;
        case PrefsKind::PlaylistVod: {
            BRV_TRY(json layouts, playlist_layouts(member(r, "byPlaylist"), strict));
            r["byPlaylist"] = std::move(layouts);
            break;
        }
        // These kinds have no member rules; their objects pass with just the checks and the
        // version stamp of normalize_prefs_value.
        case PrefsKind::PlaylistLive:
        case PrefsKind::LiveRecent: break;
    }
    return {};
}

// An error while asking counts as no file, and so does a folder or other special entry at that
// path.
bool regular_file_at(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Parses stored text; nlohmann's message carries line and column.
Result<json> parse_stored(const std::string& text) { return parse_json_within_depth(text); }

}  // namespace

// Accepts 1 to 128 bytes of ASCII letters, digits, "-", "." and "_". Single dots are fine, two in
// a row are not: "a.b" passes and "a..b" fails.
Status validate_prefs_profile_id(std::string_view id) {
    bool ok = !id.empty() && id.size() <= 128 && id.find("..") == std::string_view::npos &&
              std::all_of(id.begin(), id.end(), [](char c) {
                  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '_';
              });
    if (!ok) return fail("Invalid profile id in prefs key");
    return {};
}

Result<PrefsKey> classify_prefs_key(std::string_view key) {
    for (const auto& d : kDeviceKeys)
        if (key == d.key) return PrefsKey{d.kind, {}};
    if (key.starts_with(kProfilePrefix)) {
        std::string_view rest = key.substr(kProfilePrefix.size());
        constexpr std::string_view marker = ".playlistLive.";
        // Looked for before the plain suffixes, since a playlist part may itself end like one:
        // "p1.playlistLive.x.live.v1" would otherwise be a Live key with the id
        // "p1.playlistLive.x". The first marker ends the id, here "p1".
        if (auto at = rest.find(marker); at != std::string_view::npos) {
            std::string_view after = rest.substr(at + marker.size());
            // The suffix ".v1" has three characters, so a length of at least 4 demands a playlist
            // part of one character or more. A key that fails this goes on to the suffix check,
            // which can still refuse it.
            if (after.size() >= 4 && after.ends_with(".v1"))
                return with_profile_id(PrefsKind::PlaylistLive, rest.substr(0, at));
        }
        return by_suffix(rest, {{".catalog.v1", PrefsKind::Catalog},
                                {".content.v1", PrefsKind::Content},
                                {".live.v1", PrefsKind::Live}});
    }
    if (key.starts_with(kProfileDevicePrefix))
        return by_suffix(key.substr(kProfileDevicePrefix.size()),
                         {{".playback.v1", PrefsKind::Playback}, {".subtitle.v1", PrefsKind::Subtitle}});
    return fail("Unknown prefs key: " + std::string(key));
}

// Both the page cache and the prefs store take their names from here, so a change to the mapping
// makes files already saved under the old names impossible to find.
std::string key_file_name(std::string_view key) {
    std::string name = sanitize_file_key(key);
    // sanitize_file_key refuses "", "." and ".." (which hold no separator); with the
    // ".json" suffix they are plain names inside the folder all the same.
    if (name.empty()) name = std::string(key);
    // A NUL would end the name early when the path reaches the system.
    std::replace(name.begin(), name.end(), '\0', '_');
    return name + ".json";
}

json clean_string_list(const json& v, size_t limit) {
    json out = json::array();
    if (!v.is_array()) return out;
    std::set<std::string> seen;
    for (const auto& e : v) {
        // Counts the kept strings, not the elements read, so blanks, duplicates and non-strings do
        // not use up the limit.
        if (out.size() >= limit) break;
        if (!e.is_string()) continue;
        std::string_view t = trim_space(e.get_ref<const std::string&>());
        if (t.empty()) continue;
        std::string cut(utf8_prefix(t, 160));
        // Duplicates are judged after trimming and cutting: two long strings that differ only
        // beyond the cut become one, and the first position is kept.
        if (!seen.insert(cut).second) continue;
        out.push_back(std::move(cut));
    }
    return out;
}

std::vector<int64_t> clean_genre_ids(const json& v) {
    std::vector<int64_t> out;
    if (!v.is_array()) return out;
    for (const auto& e : v) {
        int64_t id = 0;
        // Unsigned has to be tested first, because nlohmann's is_number_integer is true for
        // unsigned numbers too, and one above the int64 maximum must be skipped before the cast.
        // Floats are not accepted: [28, 28, -1, 3.0] gives [28].
        if (e.is_number_unsigned()) {
            uint64_t u = e.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) continue;
            id = static_cast<int64_t>(u);
        } else if (e.is_number_integer()) {
            id = e.get<int64_t>();
        } else {
            continue;
        }
        if (id > 0 && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

std::pair<std::vector<int64_t>, std::vector<int64_t>> cap_blocked_genres(const std::vector<int64_t>& movie,
                                                                         const std::vector<int64_t>& tv) {
    // Shared by both cuts, so ids chosen from the movie list also count against the TV list.
    std::set<int64_t> chosen;
    auto cut = [&](const std::vector<int64_t>& list) {
        std::vector<int64_t> out;
        for (int64_t id : list) {
            if (chosen.count(id)) {
                out.push_back(id);
            } else if (chosen.size() < 3) {
                chosen.insert(id);
                out.push_back(id);
            }
        }
        return out;
    };
    // The movie list must be cut first, as it has first claim on the three places. Movies [1, 2,
    // 3, 4] and TV [4, 2] give [1, 2, 3] and [2]: 4 finds no place left, while 2 is already
    // chosen.
    auto m = cut(movie);
    auto t = cut(tv);
    return {std::move(m), std::move(t)};
}

Result<json> normalize_prefs_value(PrefsKind kind, const json& value, bool strict) {
    if (!value.is_object()) return fail(std::string(kNotObject));
    // Values are stored whole and read back on every start: the page's nesting limit holds
    // for them too.
    if (nested_deeper_than(value)) return fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    // The order matters: defaults first, the given members over them, then the rules, which must
    // see the given values. An incoming "v" is skipped, and the version is set last.
    json record = default_record(kind);
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.key() != "v") record[it.key()] = *it;
    BRV_CHECK(apply_rules(kind, record, strict));
    record["v"] = 1;
    return record;
}

std::string print_prefs(const json& value) {
    // With the replace handler, nlohmann writes broken UTF-8 as the replacement character, where
    // the default handler would throw.
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

Status prefs_write(const fs::path& prefs_dir, std::string_view key, const json& value) {
    BRV_CHECK(ensure_dir(prefs_dir));
    // Only the check matters here, not the kind: a key of no known form is refused before a file
    // is written for it.
    BRV_CHECK(classify_prefs_key(key));
    // A unique temporary per write (then a rename), so two writes of one key never share
    // a temporary file and a reader always sees one whole record.
    return write_file_atomic(prefs_dir / key_file_name(key), print_prefs(value));
}

// Three outcomes: an empty optional when there is no file, a failure when it cannot be read or
// parsed, or the parsed value as it stands. The caller still has to normalize it.
Result<std::optional<json>> read_legacy_prefs(const fs::path& cache_dir, std::string_view key) {
    fs::path path = cache_dir / key_file_name(key);
    if (!regular_file_at(path)) return std::optional<json>{};
    BRV_TRY(std::string text, read_file(path));
    auto parsed = parse_stored(text);
    if (!parsed) return fail("Legacy prefs are not valid JSON: " + parsed.error());
    return std::optional<json>(std::move(*parsed));
}

Result<std::optional<json>> prefs_read(const fs::path& prefs_dir, const fs::path& cache_dir, std::string_view key) {
    BRV_TRY(PrefsKey k, classify_prefs_key(key));
    fs::path path = prefs_dir / key_file_name(key);
    // An existing prefs file settles the matter: if it is broken, the read fails and does not turn
    // to the older copy. The normalized record is returned without being written back.
    if (regular_file_at(path)) {
        BRV_TRY(std::string text, read_file(path));
        auto parsed = parse_stored(text);
        if (!parsed) return fail("Prefs file is not valid JSON: " + parsed.error());
        BRV_TRY(json record, normalize_prefs_value(k.kind, *parsed, false));
        return std::optional<json>(std::move(record));
    }

    std::optional<json> copy;
    switch (k.kind) {
        case PrefsKind::Catalog: {
            // The older copy lies under a different key: for "settings.profile.p1.catalog.v1" it
            // is "settings.profileDevice.p1.homeCatalog.v1".
            BRV_TRY(copy, read_legacy_prefs(cache_dir, "settings.profileDevice." + k.profile_id + ".homeCatalog.v1"));
            break;
        }
        case PrefsKind::Playback: {
            BRV_TRY(copy, read_legacy_prefs(cache_dir, key));
            if (!copy) {
                // Tried only when the profile has no older copy of its own. This key names no
                // profile, so every profile that gets this far takes the same value.
                BRV_TRY(auto auto_play, read_legacy_prefs(cache_dir, "settings.autoPlay"));
                // The old value is a bare boolean, but normalizing accepts only objects, so it is
                // wrapped; the defaults then supply the other members.
                if (auto_play && auto_play->is_boolean()) copy = json{{"autoPlay", auto_play->get<bool>()}};
            }
            break;
        }
        case PrefsKind::Subtitle:
        case PrefsKind::Av:
        case PrefsKind::Ui: {
            BRV_TRY(copy, read_legacy_prefs(cache_dir, key));
            break;
        }
        // The remaining kinds have no older copy to look for and go straight to the empty answer.
        default: break;
    }
    // No record at all is told apart from a record of defaults: the caller gets an empty optional,
    // and nothing is written.
    if (!copy) return std::optional<json>{};
    BRV_TRY(json record, normalize_prefs_value(k.kind, *copy, false));
    // Saved under the new name, so the next read finds the prefs file and skips the older copy. If
    // saving fails, the read fails too, although the record is at hand.
    BRV_CHECK(prefs_write(prefs_dir, key, record));
    return std::optional<json>(std::move(record));
}

}  // namespace brivanta::store
