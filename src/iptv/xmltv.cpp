#include "iptv/xmltv.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "core/gzip_stream.h"

namespace brivanta::iptv {

namespace {

constexpr std::string_view kOpen = "<programme";
constexpr std::string_view kClose = "</programme>";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";

size_t find_text(std::string_view text, std::string_view part, size_t from) {
    if (from > text.size()) return std::string_view::npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, part.data(), part.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

size_t minus_or_zero(size_t value, size_t amount) { return value > amount ? value - amount : 0; }

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A field of an XMLTV time: decimal digits after an optional "+" (and for the year "-").
std::optional<int64_t> time_field(std::string_view digits, bool allow_minus) {
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || (allow_minus && digits[0] == '-'))) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

bool all_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The five predefined references, replaced in one left-to-right pass.
std::string replace_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(i, amp - i));
        i = amp;
        bool replaced = false;
        for (const auto& [name, c] : kEntities) {
            if (text.compare(amp, name.size(), name) == 0) {
                out += c;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += '&';
            ++i;
        }
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace

std::optional<int64_t> days_from_civil(int64_t year, int64_t month, int64_t day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = month <= 2 ? month + 9 : month - 3;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<int64_t> parse_xmltv_time(std::string_view text) {
    text = trim_space(text);
    if (text.size() < 14 || !all_ascii(text.substr(0, 14))) return std::nullopt;
    auto year = time_field(text.substr(0, 4), true);
    auto month = time_field(text.substr(4, 2), false);
    auto day = time_field(text.substr(6, 2), false);
    auto hour = time_field(text.substr(8, 2), false);
    auto minute = time_field(text.substr(10, 2), false);
    auto second = time_field(text.substr(12, 2), false);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    auto days = days_from_civil(*year, *month, *day);
    if (!days) return std::nullopt;
    int64_t t = *days * 86400 + *hour * 3600 + *minute * 60 + *second;

    std::string_view rest = trim_space(text.substr(14));
    if (rest.size() < 5 || (rest[0] != '+' && rest[0] != '-')) return t;
    if (!all_ascii(rest.substr(1, 4))) return std::nullopt;
    auto hours = time_field(rest.substr(1, 2), false);
    auto minutes = time_field(rest.substr(3, 2), false);
    if (!hours || !minutes) return std::nullopt;
    int64_t offset = *hours * 3600 + *minutes * 60;
    return rest[0] == '+' ? t - offset : t + offset;
}

std::optional<std::string> xmltv_attribute(std::string_view start_tag, std::string_view name) {
    size_t at = 0;
    while (true) {
        at = find_text(start_tag, name, at);
        if (at == std::string_view::npos) return std::nullopt;
        size_t after = at + name.size();
        // A whole attribute name: white space before it, so "pdc-start" is not "start".
        bool whole = at > 0 && is_xml_space(start_tag[at - 1]);
        if (whole && start_tag.compare(after, 2, "=\"") == 0) {
            std::string_view rest = start_tag.substr(after + 2);
            return std::string(trim_space(rest.substr(0, rest.find('"'))));
        }
        ++at;
    }
}

std::optional<std::string> xmltv_element_text(std::string_view block, std::string_view name) {
    std::string open = "<" + std::string(name);
    std::string close = "</" + std::string(name) + ">";
    size_t from = 0;
    while (true) {
        size_t at = find_text(block, open, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + open.size();
        // The whole element name: "<title" does not start "<titles".
        if (from < block.size() && !is_xml_space(block[from]) && block[from] != '>' && block[from] != '/') continue;
        size_t open_end = block.find('>', at);
        if (open_end == std::string_view::npos) return std::nullopt;
        // An empty element ("<title lang=\"en\"/>") has no text: look at the next one.
        if (block[open_end - 1] == '/') {
            from = open_end + 1;
            continue;
        }
        size_t close_at = find_text(block, close, open_end + 1);
        if (close_at == std::string_view::npos) return std::nullopt;
        std::string_view content = trim_space(block.substr(open_end + 1, close_at - open_end - 1));
        if (content.size() >= 12 && content.substr(0, 9) == "<![CDATA[" && content.substr(content.size() - 3) == "]]>")
            content = trim_space(content.substr(9, content.size() - 12));
        std::string text = replace_entities(content);
        if (text.empty()) return std::nullopt;
        return text;
    }
}

void XmltvReader::read_block(std::string_view block) {
    std::string_view start_tag = block.substr(0, block.find('>'));
    // The checks run cheapest first; a block is kept only when it passes all of them, so
    // their order does not change what is kept.
    auto channel = xmltv_attribute(start_tag, "channel");
    if (!channel || channel->empty()) return;
    std::optional<int64_t> start, stop;
    if (auto text = xmltv_attribute(start_tag, "start")) start = parse_xmltv_time(*text);
    if (auto text = xmltv_attribute(start_tag, "stop")) stop = parse_xmltv_time(*text);
    if (reference_time_ > 0) {
        int64_t latest = reference_time_ > std::numeric_limits<int64_t>::max() - kXmltvKeepAfter
                             ? std::numeric_limits<int64_t>::max()
                             : reference_time_ + kXmltvKeepAfter;
        if (stop && *stop < reference_time_ - kXmltvKeepBefore) return;
        if (start && *start > latest) return;
    }
    auto it = programmes_.find(*channel);
    if (it != programmes_.end() && it->second.size() >= kXmltvPerChannel) return;
    auto title = xmltv_element_text(block, "title");
    if (!title) return;

    XmltvProgramme p;
    p.start = start;
    p.stop = stop;
    p.title = std::move(*title);
    p.description = xmltv_element_text(block, "desc");
    if (it == programmes_.end()) it = programmes_.emplace(*channel, std::vector<XmltvProgramme>{}).first;
    p.channel = std::move(*channel);
    it->second.push_back(std::move(p));
    ++kept_;
}

void XmltvReader::compact() {
    if (consumed_ == 0) return;
    buffer_.erase(0, consumed_);
    open_from_ = minus_or_zero(open_from_, consumed_);
    close_from_ = minus_or_zero(close_from_, consumed_);
    last_lt_ = last_lt_ != std::string::npos && last_lt_ >= consumed_ ? last_lt_ - consumed_ : std::string::npos;
    consumed_ = 0;
}

void parse_xmltv(XmltvReader& r) {
    std::string_view buf = r.buffer_;
    while (true) {
        size_t from = std::max(r.open_from_, r.consumed_);
        size_t open = find_text(buf, kOpen, from);
        // A comment before the next block is skipped whole: a "<programme" inside it is text.
        size_t comment = find_text(buf.substr(0, open == std::string_view::npos ? buf.size() : open), kCommentOpen, from);
        if (comment != std::string_view::npos) {
            size_t comment_end = find_text(buf, kCommentClose, comment + kCommentOpen.size());
            r.consumed_ = r.open_from_ = comment;
            if (comment_end == std::string_view::npos) return;  // the comment is still arriving
            r.consumed_ = r.open_from_ = comment_end + kCommentClose.size();
            r.close_from_ = 0;
            continue;
        }
        if (open == std::string_view::npos) {
            // A marker may still be arriving: look again only at its possible start.
            r.open_from_ = std::max(r.consumed_, minus_or_zero(buf.size(), kOpen.size() - 1));
            return;
        }
        r.consumed_ = r.open_from_ = open;
        size_t close = find_text(buf, kClose, std::max(r.close_from_, open + kOpen.size()));
        if (close == std::string_view::npos) {
            r.close_from_ = std::max(open + kOpen.size(), minus_or_zero(buf.size(), kClose.size() - 1));
            return;
        }
        size_t end = close + kClose.size();
        r.read_block(buf.substr(open, end - open));
        r.consumed_ = r.open_from_ = end;
        r.close_from_ = 0;
    }
}

void feed_xmltv_chunk(XmltvReader& r, std::string_view chunk) {
    size_t old_size = r.buffer_.size();
    r.decoder_.feed(chunk, r.buffer_);
    if (r.buffer_.size() > old_size) {
        const void* lt = ::memrchr(r.buffer_.data() + old_size, '<', r.buffer_.size() - old_size);
        if (lt) r.last_lt_ = static_cast<size_t>(static_cast<const char*>(lt) - r.buffer_.data());
    }
    parse_xmltv(r);
    r.compact();
    if (r.buffer_.size() <= kXmltvBufferLimit) return;
    // No complete block in sight: keep only from the last "<", which may start the next one.
    if (r.last_lt_ == std::string::npos) {
        r.buffer_.clear();
        r.open_from_ = r.close_from_ = 0;
        return;
    }
    size_t cut = r.last_lt_;
    r.buffer_.erase(0, cut);
    r.open_from_ = minus_or_zero(r.open_from_, cut);
    r.close_from_ = minus_or_zero(r.close_from_, cut);
    r.last_lt_ = 0;
}

bool guide_covers_channel(const XmltvReader& reader, std::string_view channel_id, int64_t threshold) {
    auto it = reader.programmes().find(std::string(channel_id));
    if (it == reader.programmes().end()) return false;
    for (const XmltvProgramme& p : it->second)
        if (p.stop ? *p.stop >= threshold : threshold <= 0) return true;
    return false;
}

bool guide_channel_covered(const XmltvReader& reader, const LiveChannelDto& channel, int64_t threshold,
                           GuideKeys keys) {
    if (channel.epg_channel_id && !channel.epg_channel_id->empty())
        return guide_covers_channel(reader, *channel.epg_channel_id, threshold);
    return keys == GuideKeys::epg_id_or_stream_id && channel.stream_id >= 1 &&
           guide_covers_channel(reader, std::to_string(channel.stream_id), threshold);
}

Result<XmltvGuide> fetch_xmltv_guide(const net::HttpClient& http, std::string_view url,
                                     std::chrono::milliseconds budget,
                                     const std::vector<LiveChannelDto>& channels,
                                     const XmltvGuideLimits& limits, GuideKeys keys) {
    using Clock = std::chrono::steady_clock;
    if (budget.count() <= 0) return fail("No time left for the programme guide");

    std::optional<XmltvReader> reader;
    int64_t fetched_at = 0;
    Clock::time_point body_start;
    size_t received = 0;
    // The body's first bytes decide whether it is a gzip file served without saying so.
    std::string head_bytes;
    bool decided = false;
    std::unique_ptr<GzipStream> gzip;
    std::optional<std::string> read_error;
    // Channels not yet known to reach twelve hours ahead; a channel once covered stays so.
    std::vector<size_t> uncovered(channels.size());
    for (size_t i = 0; i < uncovered.size(); ++i) uncovered[i] = i;
    size_t kept_at_check = 0;

    auto all_covered = [&] {
        if (channels.empty()) return false;
        if (reader->kept() == kept_at_check) return uncovered.empty();
        kept_at_check = reader->kept();
        int64_t threshold = reader->reference_time() + kXmltvKeepAfter;
        std::erase_if(uncovered,
                      [&](size_t i) { return guide_channel_covered(*reader, channels[i], threshold, keys); });
        return uncovered.empty();
    };
    auto budget_spent = [&] { return Clock::now() - body_start >= budget; };
    auto limit_reached = [&] { return budget_spent() || received > limits.max_bytes; };
    // Feeds decoded guide text; false ends the reading.
    auto feed_text = [&](std::string_view text) {
        if (limit_reached()) return false;
        received += text.size();
        feed_xmltv_chunk(*reader, text);
        return !all_covered();
    };

    net::HttpRequest request;
    request.url = std::string(url);
    request.headers = {{"Accept", "application/xml, text/xml, */*"}};
    // The budget is kept by the reader, which stops and keeps what it read; the transport
    // limit lies beyond it (the wait for the answer plus the budget plus a grace), so it only
    // ends a transfer that stalls past the reader's stop.
    request.first_byte_timeout = limits.first_byte;
    request.timeout = limits.first_byte + budget + std::chrono::milliseconds(5000);
    // The reader stops itself past its size; the transport's limit lies one chunk and more
    // beyond, so it only ends a transfer the reader could not stop.
    request.max_body_bytes = limits.max_bytes + (size_t{1} << 20);
    request.body_name = "Programme guide";
    request.on_head = [&](const net::HttpResponse& head) {
        if (head.status < 200 || head.status > 299) return false;
        fetched_at = static_cast<int64_t>(unix_now_seconds());
        reader.emplace(fetched_at);
        body_start = Clock::now();
        return true;
    };
    request.on_chunk = [&](std::string_view chunk) {
        if (limit_reached()) return false;
        if (!decided) {
            head_bytes.append(chunk);
            if (head_bytes.size() < 2) return true;
            decided = true;
            if (looks_gzip(head_bytes)) gzip = std::make_unique<GzipStream>();
            chunk = head_bytes;
        }
        if (!gzip) return feed_text(chunk);
        // Decoded text counts toward the size stop, so a small file cannot inflate past it.
        auto fed = gzip->feed(chunk, feed_text);
        if (!fed) {
            read_error = fed.error();
            return false;
        }
        return *fed;
    };
    auto response = http.send(request);
    if (read_error) return fail("Programme guide: " + *read_error);
    // A transfer that failed once the reader had reached its limits ends the reading like a
    // stop would: what was read is kept.
    bool read_enough = reader && !response && limit_reached();
    if (!response && !read_enough) return response.failure();
    if (response && (response->status < 200 || response->status > 299))
        return fail("Programme guide HTTP " + std::to_string(response->status));
    if (!reader) return fail("Programme guide answer without a body");
    if (!decided && !head_bytes.empty()) feed_xmltv_chunk(*reader, head_bytes);
    parse_xmltv(*reader);
    return XmltvGuide{fetched_at, reader->take_programmes()};
}

}  // namespace brivanta::iptv
