/*
 * Reads and writes the cache files of each playlist: live channels, guide, link mark and guide
 * address. Writers build compact JSON by hand in a fixed member order and pass it to an atomic
 * file write; readers go through simdjson into typed records and give none for text that does not
 * fit. Guide reads for chosen channels first try a scan that accepts just the writer's own form,
 * so writer and scan have to change together. The last channel list read is also kept in memory
 * under a mutex, tagged with its file's version.
 */
#include "iptv/cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "iptv/cache_json.h"
#include "iptv/json_pull.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/folders.h"

namespace brivanta::iptv {
namespace fs = std::filesystem;
using namespace cache_json;

namespace {

// Creates one folder level with mode 0700 when it is missing.
Status make_private_dir(const fs::path& dir) {
    // An existing folder is accepted, so the call can be repeated and two threads may race to
    // create the same one.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + dir.string() + ": " + std::strerror(errno));
    return {};
}

Result<fs::path> cache_file(int64_t playlist_id, std::string_view suffix) {
    auto dir = playlist_cache_dir();
    if (!dir) return dir.failure();
    // Playlist 7 with "_epg.json" gives "7_epg.json" in the cache folder.
    return *dir / (std::to_string(playlist_id) + std::string(suffix));
}

void write_optional_member(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    // An absent value leaves no trace, not even a null. The leading comma relies on a member
    // already written, so an optional member cannot come first in its object.
    if (!value) return;
    out += ',';
    write_key(out, key);
    write_string(out, *value);
}

bool read_live_channel(Element value, LiveChannelDto& c) {
    // One bit for each position in the name list below: id, name, streamId and url, so 1 + 2 + 4 +
    // 16 = 23. The other members, "candidates" included, may be absent. Inserting a name in the
    // middle shifts both these bits and the case numbers; adding one at the end also needs a case,
    // since the default belongs to "nextPlaying".
    static constexpr uint64_t required = 1 << 0 | 1 << 1 | 1 << 2 | 1 << 4;
    return read_record(value,
                       {"id", "name", "streamId", "logo", "url", "candidates", "epgChannelId", "group",
                        "categoryId", "nowPlaying", "nextPlaying"},
                       required, [&](size_t key, Element v) {
                           switch (key) {
                           case 0: return read_string(v, c.id);
                           case 1: return read_string(v, c.name);
                           case 2: return read_i64(v, c.stream_id);
                           case 3: return read_optional(v, c.logo);
                           case 4: return read_string(v, c.url);
                           case 5: {
                               simdjson::dom::array list;
                               // `get` returns an error code, so a true result means that the
                               // value is not an array. The same test is used for the other
                               // simdjson reads here.
                               if (v.get_array().get(list)) return false;
                               for (Element item : list) {
                                   std::string url;
                                   // One candidate that is not a string fails the whole channel.
                                   if (!read_string(item, url)) return false;
                                   c.candidates.push_back(std::move(url));
                               }
                               return true;
                           }
                           case 6: return read_optional(v, c.epg_channel_id);
                           case 7: return read_optional(v, c.group);
                           case 8: return read_optional(v, c.category_id);
                           case 9: return read_optional(v, c.now_playing);
                           default: return read_optional(v, c.next_playing);
                           }
                       });
}

bool read_program(Element value, LiveEpgProgramDto& p) {
    // The mask 1 is bit 0 alone: a programme needs its title and nothing else.
    return read_record(value, {"title", "start", "end", "description"}, 1, [&](size_t key, Element v) {
        switch (key) {
        case 0: return read_string(v, p.title);
        case 1: return read_optional(v, p.start);
        case 2: return read_optional(v, p.end);
        default: return read_optional(v, p.description);
        }
    });
}

bool read_program_list(Element value, std::vector<LiveEpgProgramDto>& programs) {
    simdjson::dom::array list;
    if (value.get_array().get(list)) return false;
    // A hint only: simdjson caps the size it reports for very large arrays, and `push_back` grows
    // the list past that.
    programs.reserve(list.size());
    for (Element item : list) {
        LiveEpgProgramDto p;
        // One unfit programme rejects the whole list, so a caller does not take a shortened guide
        // for a complete one.
        if (!read_program(item, p)) return false;
        programs.push_back(std::move(p));
    }
    return true;
}

// A cursor over a guide file's text in exactly the compact form save_epg_cache writes. Each
// step moves past what it accepts and answers false at anything else, after which the caller
// leaves the text to the full parser; so whatever is accepted here is text that parser reads
// without fault.
class WriterFormScan {
public:
    explicit WriterFormScan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    const char* pos() const { return p_; }
    bool at_end() const { return p_ == end_; }
    bool peek(char c) const { return p_ < end_ && *p_ == c; }

    // Moves past `s` when the text goes on with it; otherwise stays.
    template <size_t N>
    bool literal(const char (&s)[N]) {
        // `N` counts the terminating null: "}}" has N = 3 and compares 2 bytes. The length is
        // checked first, so the comparison does not run past the text.
        constexpr size_t n = N - 1;
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, s, n) != 0) return false;
        p_ += n;
        return true;
    }

    // A JSON integer of at most 19 digits, which always fits.
    bool unsigned_number(uint64_t& out) {
        // The loop stops after 20 digits, enough to tell that a number is too long. Nineteen
        // digits reach at most 9999999999999999999, below the unsigned 64-bit limit of
        // 18446744073709551615; a twentieth may wrap `out`, but the number is then refused.
        const char* start = p_;
        out = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && p_ - start < 20) out = out * 10 + static_cast<uint64_t>(*p_++ - '0');
        size_t digits = static_cast<size_t>(p_ - start);
        // Refuses leading zeros, as JSON does: "0" passes and "07" does not.
        return digits >= 1 && digits <= 19 && !(digits > 1 && *start == '0');
    }

    // The rest of a string whose opening quote is passed, up to and past its closing quote.
    // `body` is the text between the quotes as written; `escaped` tells if it holds escapes.
    // Refuses raw control characters, unknown escapes and escaped surrogates.
    bool string_rest(std::string_view& body, bool& escaped) {
        const char* start = p_;
        escaped = false;
        for (;;) {
            if (!to_special()) return false;
            if (*p_ == '"') {
                body = std::string_view(start, static_cast<size_t>(p_ - start));
                ++p_;
                return true;
            }
            // The search also stops at a control character, which is neither a quote nor a
            // backslash and so is refused here.
            if (*p_ != '\\' || !escape()) return false;
            escaped = true;
        }
    }

    // The text is dropped because this pass only checks the form; wanted lists are decoded later
    // by simdjson.
    bool skip_string() {
        std::string_view body;
        bool escaped;
        return string_rest(body, escaped);
    }

    // A programme list: "[]" or programmes with the title first and the optional members in
    // the writer's order, every value a string.
    bool program_list() {
        if (!literal("[")) return false;
        if (literal("]")) return true;
        do {
            if (!literal(R"({"title":")") || !skip_string()) return false;
            // `literal` moves only on a full match, so an absent member leaves the cursor in place
            // for the next test. In {"title":"News","end":"5"} the "start" test fails without harm
            // and the "end" test goes on from the same comma. A member that begins but has a
            // faulty string ends the scan.
            if (literal(R"(,"start":")") && !skip_string()) return false;
            if (literal(R"(,"end":")") && !skip_string()) return false;
            if (literal(R"(,"description":")") && !skip_string()) return false;
            // Anything else before the brace, such as an unknown member, a null or a blank, ends
            // the scan here.
            if (!literal("}")) return false;
        } while (literal(","));
        // A trailing comma does not get this far: once the comma is taken, the loop demands
        // another title.
        return literal("]");
    }

private:
    // Moves to the next quote, backslash or control character; false at the end of the text.
    bool to_special() {
        p_ = json_pull_detail::find_special(p_, end_);
        return p_ < end_;
    }

    static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // An escape at the backslash; \u escapes of surrogates are left to the full parser.
    bool escape() {
        // The cursor stands on the backslash, so at least one more byte is needed.
        if (end_ - p_ < 2) return false;
        char c = p_[1];
        // `strchr` also matches the terminating null of its string, so a null byte after the
        // backslash has to be excluded separately.
        if (std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0') {
            p_ += 2;
            return true;
        }
        // Six bytes make up the whole escape: the backslash, the u and four hex digits.
        if (c != 'u' || end_ - p_ < 6) return false;
        for (int i = 2; i < 6; ++i)
            if (!hex(p_[i])) return false;
        // Surrogates run from D800 to DFFF, so a first digit of D is enough to catch them. It also
        // turns away the ordinary characters D000 to D7FF, which only costs a full parse.
        if (p_[2] == 'd' || p_[2] == 'D') return false;
        p_ += 6;
        return true;
    }

    const char* p_;  // in the guide's text, which outlives the scan
    const char* end_;
};

// The wanted lists of a guide in the writer's form, or none when the text is in any other
// form (including every faulty text).
std::optional<EpgCacheFile> scan_writer_form(std::string_view text, const std::vector<std::string>& wanted) {
    // The scan steps over non-ASCII bytes without looking at them, so the encoding is checked once
    // for the whole text, including lists that are skipped.
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    // Holds views into `wanted`, which must stay unchanged while the set is in use; keys from the
    // text are then looked up without a copy.
    std::unordered_set<std::string_view> want(wanted.begin(), wanted.end());
    WriterFormScan scan(text);
    EpgCacheFile file;
    if (!scan.literal(R"({"fetched_at":)") || !scan.unsigned_number(file.fetched_at) ||
        !scan.literal(R"(,"channels":{)"))
        return std::nullopt;
    // One parser serves all lists and reuses its buffers. Each parse invalidates the document
    // before it, so the programmes are copied into their own strings before the next round.
    simdjson::dom::parser parser;
    // An empty map has no key to read and goes straight to the closing braces.
    if (!scan.peek('}')) {
        do {
            std::string_view key;
            bool escaped;
            // A key with escapes would have to be decoded before it could be compared, so it sends
            // the text to the full parser, even if nobody wants that channel.
            if (!scan.literal("\"") || !scan.string_rest(key, escaped) || escaped || !scan.literal(":"))
                return std::nullopt;
            const char* start = scan.pos();
            if (!scan.program_list()) return std::nullopt;
            // An unwanted list has been checked for form but not built, which is where the scan
            // saves its work. In a do-while loop `continue` jumps to the condition, so the comma
            // after the list is still taken.
            if (!want.contains(key)) continue;
            Element root;
            std::vector<LiveEpgProgramDto> programs;
            // Covers one list with both brackets, so it parses as a document of its own.
            std::string_view list(start, static_cast<size_t>(scan.pos() - start));
            if (!parse_document(list, parser, root) || !read_program_list(root, programs)) return std::nullopt;
            // A channel id met twice keeps its last list, as in the full parse.
            file.channels[std::string(key)] = std::move(programs);
        } while (scan.literal(","));
    }
    // One brace closes the channel map and one the root. Any byte after them, even a line break,
    // gives up the quick path.
    if (!scan.literal("}}") || !scan.at_end()) return std::nullopt;
    return file;
}

}  // namespace

uint64_t unix_now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A negative count would turn into a huge number as unsigned, so a clock before 1970 gives 0.
    return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

Result<fs::path> playlist_cache_dir() {
    fs::path data = platform::app_data_dir();
    std::error_code ec;
    // Makes the missing levels of the data folder with the default permissions; only the two
    // levels below it are private.
    fs::create_directories(data, ec);
    if (ec) return fail("cannot create " + data.string() + ": " + ec.message());
    fs::path cache = data / "cache";
    fs::path dir = cache / "playlist";
    // The parent comes first because `mkdir` creates a single level.
    if (auto s = make_private_dir(cache); !s) return s.failure();
    if (auto s = make_private_dir(dir); !s) return s.failure();
    // A folder left by an earlier build may be wider open.
    ::chmod(dir.c_str(), 0700);
    return dir;
}

Result<fs::path> live_cache_path(int64_t playlist_id) { return cache_file(playlist_id, "_live.json"); }
Result<fs::path> epg_cache_path(int64_t playlist_id) { return cache_file(playlist_id, "_epg.json"); }
Result<fs::path> links_mark_path(int64_t playlist_id) { return cache_file(playlist_id, "_links.json"); }
Result<fs::path> epg_url_path(int64_t playlist_id) { return cache_file(playlist_id, "_epg_url.txt"); }

Status write_cache_file(const fs::path& path, std::string_view bytes, FileVersion* written) {
    // Mode 0600 lets only the owner read or write the file.
    return write_file_atomic(path, bytes, 0600, written);
}

std::optional<std::string> read_cache_file(const fs::path& path) {
    auto text = read_file(path);
    // The cause of a failed read is dropped. An empty file is no failure and gives an empty
    // string.
    if (!text) return std::nullopt;
    return std::move(*text);
}

// Appends to `out` without clearing it, so a whole list can share one buffer. The member names
// have to match those in `read_live_channel`, or saved lists no longer load.
void serialize_live_channel(const LiveChannelDto& c, std::string& out) {
    out += '{';
    write_key(out, "id");
    write_string(out, c.id);
    out += ',';
    write_key(out, "name");
    write_string(out, c.name);
    out += ',';
    write_key(out, "streamId");
    write_int(out, c.stream_id);
    write_optional_member(out, "logo", c.logo);
    out += ',';
    write_key(out, "url");
    write_string(out, c.url);
    out += ',';
    write_key(out, "candidates");
    out += '[';
    for (size_t i = 0; i < c.candidates.size(); ++i) {
        if (i) out += ',';
        write_string(out, c.candidates[i]);
    }
    out += ']';
    write_optional_member(out, "epgChannelId", c.epg_channel_id);
    write_optional_member(out, "group", c.group);
    write_optional_member(out, "categoryId", c.category_id);
    write_optional_member(out, "nowPlaying", c.now_playing);
    write_optional_member(out, "nextPlaying", c.next_playing);
    out += '}';
}

// `WriterFormScan::program_list` expects this order of members. With another order the guide would
// still load, but each read would take the full parse.
void serialize_live_epg_program(const LiveEpgProgramDto& p, std::string& out) {
    out += '{';
    write_key(out, "title");
    write_string(out, p.title);
    write_optional_member(out, "start", p.start);
    write_optional_member(out, "end", p.end);
    write_optional_member(out, "description", p.description);
    out += '}';
}

// Builds the same members in the same order as `serialize_live_channel`, as a JSON value and not
// as text, so a new member belongs in both.
ordered_json live_channel_json(const LiveChannelDto& c) {
    ordered_json j = ordered_json::object();
    j["id"] = c.id;
    j["name"] = c.name;
    j["streamId"] = c.stream_id;
    if (c.logo) j["logo"] = *c.logo;
    j["url"] = c.url;
    j["candidates"] = c.candidates;
    if (c.epg_channel_id) j["epgChannelId"] = *c.epg_channel_id;
    if (c.group) j["group"] = *c.group;
    if (c.category_id) j["categoryId"] = *c.category_id;
    if (c.now_playing) j["nowPlaying"] = *c.now_playing;
    if (c.next_playing) j["nextPlaying"] = *c.next_playing;
    return j;
}

// The value form of `serialize_live_epg_program`, with absent members left out in the same way.
ordered_json live_epg_program_json(const LiveEpgProgramDto& p) {
    ordered_json j = ordered_json::object();
    j["title"] = p.title;
    if (p.start) j["start"] = *p.start;
    if (p.end) j["end"] = *p.end;
    if (p.description) j["description"] = *p.description;
    return j;
}

std::optional<std::vector<LiveChannelDto>> parse_live_channels(std::string_view text) {
    simdjson::dom::parser parser;
    Element root;
    simdjson::dom::array list;
    if (!parse_document(text, parser, root) || root.get_array().get(list)) return std::nullopt;
    std::vector<LiveChannelDto> channels;
    channels.reserve(list.size());
    for (Element item : list) {
        LiveChannelDto c;
        // One unfit channel voids the list, so the result is either complete or none.
        if (!read_live_channel(item, c)) return std::nullopt;
        channels.push_back(std::move(c));
    }
    return channels;
}

std::optional<EpgCacheFile> parse_epg_cache(std::string_view text) {
    simdjson::dom::parser parser;
    Element root;
    if (!parse_document(text, parser, root)) return std::nullopt;
    EpgCacheFile file;
    // The mask 3 sets bits 0 and 1, so both members are required; they may come in either order.
    bool ok = read_record(root, {"fetched_at", "channels"}, 3, [&](size_t key, Element v) {
        if (key == 0) return read_u64(v, file.fetched_at);
        simdjson::dom::object channels;
        if (v.get_object().get(channels)) return false;
        for (auto member : channels) {
            std::vector<LiveEpgProgramDto> programs;
            if (!read_program_list(member.value, programs)) return false;
            // A map, not a record: a channel id met twice keeps its last list.
            file.channels[std::string(member.key)] = std::move(programs);
        }
        return true;
    });
    if (!ok) return std::nullopt;
    return file;
}

std::optional<EpgCacheFile> parse_epg_channels(std::string_view text, const std::vector<std::string>& wanted) {
    // None from the scan says only that the form differs, not that the text is faulty; the full
    // parser decides that.
    if (auto quick = scan_writer_form(text, wanted)) return quick;
    auto file = parse_epg_cache(text);
    if (!file) return std::nullopt;
    EpgCacheFile picked;
    picked.fetched_at = file->fetched_at;
    // Ids without a list are left out, as on the quick path, so both ways give the same result.
    for (const auto& id : wanted)
        if (auto it = file->channels.find(id); it != file->channels.end()) picked.channels[id] = it->second;
    return picked;
}

std::optional<LinkMark> parse_link_mark(std::string_view text) {
    simdjson::dom::parser parser;
    Element root;
    if (!parse_document(text, parser, root)) return std::nullopt;
    LinkMark mark;
    // Both members are required here too, so a mark without its count is no mark.
    bool ok = read_record(root, {"complete", "count"}, 3, [&](size_t key, Element v) {
        return key == 0 ? read_bool(v, mark.complete) : read_u64(v, mark.count);
    });
    if (!ok) return std::nullopt;
    return mark;
}

// Parses the file at each call and leaves the kept list alone; `newest_live_channels` is the one
// that reuses it.
std::optional<std::vector<LiveChannelDto>> load_live_channels(int64_t playlist_id) {
    auto path = live_cache_path(playlist_id);
    if (!path) return std::nullopt;
    auto text = read_cache_file(*path);
    if (!text) return std::nullopt;
    return parse_live_channels(*text);
}

namespace {

// The one channel list kept between reads, with the playlist and the version of the file it
// came from: a save writes a new file and renames it into place, so its inode differs even
// within the same second.
struct KeptChannels {
    // Guards the three members below, which change together.
    std::mutex mutex;
    int64_t playlist_id = 0;
    FileVersion stamp;
    // Shared and constant, so a reader can go on using its list after another has taken its place.
    // Null means that nothing is kept.
    std::shared_ptr<const std::vector<LiveChannelDto>> list;
};

KeptChannels& kept_channels() {
    static KeptChannels kept;
    return kept;
}

void forget_kept_channels(int64_t playlist_id) {
    KeptChannels& kept = kept_channels();
    // Declared before the lock and so destroyed after it: a large list is freed without holding
    // the mutex.
    std::shared_ptr<const std::vector<LiveChannelDto>> dropped;
    std::lock_guard<std::mutex> lock(kept.mutex);
    // The id and the stamp stay behind without effect, because a lookup first asks for a list.
    if (kept.playlist_id == playlist_id) dropped = std::move(kept.list);
}

}  // namespace

std::shared_ptr<const std::vector<LiveChannelDto>> newest_live_channels(int64_t playlist_id) {
    auto path = live_cache_path(playlist_id);
    if (!path) return nullptr;
    KeptChannels& kept = kept_channels();
    // The stamp is taken before the read: a file replaced in between is read in its newer form
    // under the older stamp, which the next call then finds changed.
    auto stamp = file_version(*path);
    if (!stamp) {
        forget_kept_channels(playlist_id);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // The playlist must match as well as the stamp, since the one slot serves all playlists;
        // reading two in turn parses each time.
        if (kept.list && kept.playlist_id == playlist_id && kept.stamp == *stamp) return kept.list;
    }
    // Reading and parsing happen without the lock, so a slow file does not hold up other callers.
    // Two calls may parse the same file at once, and the last to finish is the one kept.
    std::shared_ptr<const std::vector<LiveChannelDto>> list;
    if (auto text = read_cache_file(*path))
        if (auto parsed = parse_live_channels(*text))
            list = std::make_shared<const std::vector<LiveChannelDto>>(std::move(*parsed));
    std::shared_ptr<const std::vector<LiveChannelDto>> dropped;
    std::lock_guard<std::mutex> lock(kept.mutex);
    // The old list goes even when the new one is null. A file that does not parse thus leaves
    // nothing kept, and the next call reads it again.
    dropped = std::move(kept.list);
    kept.playlist_id = playlist_id;
    kept.stamp = *stamp;
    kept.list = list;
    return list;
}

// `room` is only a size hint for the buffer, and 0 gives none. `channel` is called once for each
// index in ascending order, and its reference has to last just until that channel is written. A
// count of 0 gives "[]".
std::string live_channels_text(size_t count, size_t room, const std::function<const LiveChannelDto&(size_t)>& channel) {
    std::string out;
    out.reserve(room);
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        serialize_live_channel(channel(i), out);
    }
    out += ']';
    return out;
}

Status save_live_channels_text(int64_t playlist_id, std::string_view text) {
    auto path = live_cache_path(playlist_id);
    if (!path) return path.failure();
    Status written = write_cache_file(*path, text);
    // Done after the write and also when it failed. This frees the old list at once; a reader that
    // comes in between is already served by the stamp check.
    forget_kept_channels(playlist_id);
    return written;
}

Status save_live_channels(int64_t playlist_id, const std::vector<LiveChannelDto>& channels) {
    return save_live_channels_text(playlist_id,
                                   live_channels_text(channels.size(), 0, [&](size_t i) -> const LiveChannelDto& { return channels[i]; }));
}

std::optional<EpgCacheFile> load_epg_cache(int64_t playlist_id) {
    auto path = epg_cache_path(playlist_id);
    if (!path) return std::nullopt;
    auto text = read_cache_file(*path);
    if (!text) return std::nullopt;
    return parse_epg_cache(*text);
}

std::optional<EpgCacheFile> load_epg_channels(int64_t playlist_id, const std::vector<std::string>& wanted) {
    auto path = epg_cache_path(playlist_id);
    if (!path) return std::nullopt;
    // An empty `wanted` still gives a result for a readable guide: the fetch time with no
    // channels.
    auto text = read_cache_file(*path);
    if (!text) return std::nullopt;
    return parse_epg_channels(*text, wanted);
}

Status save_epg_cache(int64_t playlist_id,
                      const std::unordered_map<std::string, std::vector<LiveEpgProgramDto>>& channels) {
    // A guide without a single programme is not written, which counts as success, so an earlier
    // guide file stays in place.
    bool any = false;
    for (const auto& [id, programs] : channels) any = any || !programs.empty();
    if (!any) return {};
    auto path = epg_cache_path(playlist_id);
    if (!path) return path.failure();
    // The text follows `scan_writer_form` byte for byte: the fetch time first, then the channels,
    // with no blanks. A change to one needs the same change in the other.
    std::string out = "{";
    write_key(out, "fetched_at");
    write_uint(out, unix_now_seconds());
    out += ',';
    write_key(out, "channels");
    out += '{';
    // The comma depends on what has been written, not on the position: when the first channel has
    // no programmes and is skipped, the second must start without one.
    bool first = true;
    for (const auto& [id, programs] : channels) {
        if (programs.empty()) continue;
        if (!first) out += ',';
        first = false;
        write_key(out, id);
        out += '[';
        for (size_t i = 0; i < programs.size(); ++i) {
            if (i) out += ',';
            serialize_live_epg_program(programs[i], out);
        }
        out += ']';
    }
    out += "}}";
    return write_cache_file(*path, out);
}

std::optional<LinkMark> load_link_mark(int64_t playlist_id) {
    auto path = links_mark_path(playlist_id);
    if (!path) return std::nullopt;
    auto text = read_cache_file(*path);
    if (!text) return std::nullopt;
    return parse_link_mark(*text);
}

Status save_link_mark(int64_t playlist_id, uint64_t count) {
    auto path = links_mark_path(playlist_id);
    if (!path) return path.failure();
    // A count of 12 gives {"complete":true,"count":12}. The flag is not a parameter, so a mark
    // saved here says complete each time.
    std::string out = "{";
    write_key(out, "complete");
    out += "true,";
    write_key(out, "count");
    write_uint(out, count);
    out += '}';
    return write_cache_file(*path, out);
}

std::optional<std::string> load_epg_url(int64_t playlist_id) {
    auto path = epg_url_path(playlist_id);
    if (!path) return std::nullopt;
    auto text = read_cache_file(*path);
    // An empty file counts as no address, so saving an empty `url` reads back as none.
    if (!text || text->empty() || !is_valid_utf8(*text)) return std::nullopt;
    return text;
}

Status save_epg_url(int64_t playlist_id, std::string_view url) {
    auto path = epg_url_path(playlist_id);
    if (!path) return path.failure();
    return write_cache_file(*path, url);
}

}  // namespace brivanta::iptv
