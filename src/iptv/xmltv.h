// The XMLTV guide reader: a streaming scanner, not an XML parser (so no entity expansion
// beyond the five predefined references). It cuts the text into programme blocks at the
// literal markers "<programme" and "</programme>", picks out the "channel", "start" and
// "stop" attributes and the "title" and "desc" elements, and keeps per channel at most 48
// programmes inside the window from two hours before to twelve hours after the reference
// time. Chunks can be cut anywhere; consumed text leaves the buffer once per chunk, searches
// resume where the last one ended, and more than 512 KiB of unconsumed text is cut back at
// its last "<". Also the guide download that feeds the reader as the body arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "iptv/cache.h"
#include "core/result.h"
#include "core/text.h"
#include "net/http_client.h"

namespace brivanta::iptv {

struct XmltvProgramme {
    std::optional<int64_t> start;  // Unix seconds, UTC
    std::optional<int64_t> stop;
    std::string channel;
    std::string title;
    std::optional<std::string> description;

    bool operator==(const XmltvProgramme&) const = default;
};

// Channel id → its kept programmes in document order.
using XmltvProgrammes = std::unordered_map<std::string, std::vector<XmltvProgramme>>;

inline constexpr int64_t kXmltvKeepBefore = 7200;    // stop no earlier than this before
inline constexpr int64_t kXmltvKeepAfter = 43200;    // start no later than this after
inline constexpr size_t kXmltvPerChannel = 48;
inline constexpr size_t kXmltvBufferLimit = 524288;  // 512 KiB of unconsumed text

class XmltvReader {
public:
    // With a reference time of 0 or less no programme is dropped for its times.
    explicit XmltvReader(int64_t reference_time) : reference_time_(reference_time) {}

    int64_t reference_time() const { return reference_time_; }
    const XmltvProgrammes& programmes() const { return programmes_; }
    XmltvProgrammes take_programmes() { return std::move(programmes_); }
    // The number of programmes kept so far.
    size_t kept() const { return kept_; }
    // Bytes of decoded text not yet consumed.
    size_t buffered() const { return buffer_.size() - consumed_; }

private:
    friend void feed_xmltv_chunk(XmltvReader& reader, std::string_view chunk);
    friend void parse_xmltv(XmltvReader& reader);
    void read_block(std::string_view block);
    void compact();

    int64_t reference_time_;
    Utf8LossyDecoder decoder_;
    std::string buffer_;
    size_t consumed_ = 0;      // start of the unconsumed text
    size_t open_from_ = 0;     // where the search for "<programme" resumes
    size_t close_from_ = 0;    // where the search for "</programme>" resumes
    size_t last_lt_ = std::string::npos;  // the buffer's last "<"
    XmltvProgrammes programmes_;
    size_t kept_ = 0;
};

// Adds one chunk of the body (any length, cut anywhere) and reads every complete block.
void feed_xmltv_chunk(XmltvReader& reader, std::string_view chunk);
// Reads every complete block in the buffer; called once more when the body has ended.
void parse_xmltv(XmltvReader& reader);

// The channel has a kept programme whose stop is at or after `threshold` (a programme
// without a stop counts only for a threshold of 0 or less).
bool guide_covers_channel(const XmltvReader& reader, std::string_view channel_id, int64_t threshold);

// The value of `name="…"` in a start tag, trimmed (also when empty); no entity decoding.
std::optional<std::string> xmltv_attribute(std::string_view start_tag, std::string_view name);
// The trimmed text of the first element `name` in a block, one CDATA wrapper removed and the
// five predefined entity references replaced in one pass; none when missing or empty.
std::optional<std::string> xmltv_element_text(std::string_view block, std::string_view name);
// "YYYYMMDDhhmmss" with an optional "+hhmm"/"-hhmm" offset, as Unix seconds.
std::optional<int64_t> parse_xmltv_time(std::string_view text);
// Days since 1970-01-01 (month 1-12, day 1-31, not checked against the month's length).
std::optional<int64_t> days_from_civil(int64_t year, int64_t month, int64_t day);

struct XmltvGuideLimits {
    std::chrono::milliseconds first_byte{30000};
    size_t max_bytes = 16777216;  // once more than this is received, the next chunk is not read
};

// Which guide ids a channel is looked up under: its "epgChannelId", and for a panel's
// channel also its stream id in decimal. An M3U channel's stream id is only its position in
// the list, never a guide id.
enum class GuideKeys { epg_id_only, epg_id_or_stream_id };

// The channel has programmes reaching `threshold`, under its guide id (see GuideKeys).
bool guide_channel_covered(const XmltvReader& reader, const LiveChannelDto& channel, int64_t threshold,
                           GuideKeys keys);

struct XmltvGuide {
    int64_t fetched_at = 0;  // the reference time: when the answer arrived
    XmltvProgrammes programmes;
};

// Downloads a guide, feeding the reader while the body arrives; a body that begins with the
// gzip magic bytes is decompressed as it streams (decoded bytes count toward the size stop).
// Reading ends early, keeping what was read, once more than 16 MiB were read, when `budget`
// is spent while reading (counted from the answer's start; the reader stops, the transfer's
// own limit lies beyond), or once every one of `channels` (when there are any) has
// programmes reaching twelve hours ahead. Fails on no budget, no answer within 30 seconds, a
// request error, damaged compressed data or a status outside 200 to 299; the error text never
// carries the URL.
Result<XmltvGuide> fetch_xmltv_guide(const net::HttpClient& http, std::string_view url,
                                     std::chrono::milliseconds budget,
                                     const std::vector<LiveChannelDto>& channels,
                                     const XmltvGuideLimits& limits = {},
                                     GuideKeys keys = GuideKeys::epg_id_or_stream_id);

}  // namespace brivanta::iptv
