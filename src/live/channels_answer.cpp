#include "live/channels_answer.h"

#include <simdjson.h>

#include "core/json.h"
#include "iptv/cache_json.h"

namespace brivanta::live {

namespace {

// The JSON library's own compact text of a value: the form every answer takes, and the one
// written for text that is not valid UTF-8, whose bad sequences it replaces.
template <typename Value>
std::string library_text(const Value& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool valid_utf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

void append_string(std::string& out, std::string_view text) {
    if (valid_utf8(text)) iptv::cache_json::write_string(out, text);
    else out += library_text(ordered_json(std::string(text)));
}

// Appends one channel in the cache file's compact form, which has the answer's keys in the
// answer's order and escapes as the JSON library does; a record with text that is not valid
// UTF-8 is written by the library instead.
void append_channel(std::string& out, const iptv::LiveChannelDto& channel) {
    const size_t start = out.size();
    iptv::serialize_live_channel(channel, out);
    if (valid_utf8(std::string_view(out).substr(start))) return;
    out.resize(start);
    out += library_text(iptv::live_channel_json(channel));
}

// Room for the whole text, so that a list of many megabytes is not copied while it grows.
size_t estimated_size(const std::vector<iptv::LiveChannelDto>& channels) {
    // Keys, quotes, commas and the stream id of one record.
    constexpr size_t kRecordFrame = 160;
    auto opt = [](const std::optional<std::string>& s) { return s ? s->size() : 0; };
    size_t size = 256;
    for (const auto& c : channels) {
        size += kRecordFrame + c.id.size() + c.name.size() + c.url.size() + opt(c.logo) + opt(c.epg_channel_id) +
                opt(c.group) + opt(c.category_id) + opt(c.now_playing) + opt(c.next_playing);
        for (const auto& u : c.candidates) size += u.size() + 3;
    }
    return size;
}

}  // namespace

std::string live_channels_answer_text(const std::vector<iptv::LiveChannelDto>& channels,
                                      const std::vector<std::string>& groups, std::string_view source, bool partial,
                                      const std::optional<std::string>& message) {
    std::string out;
    out.reserve(estimated_size(channels));
    out += R"({"channels":[)";
    for (size_t i = 0; i < channels.size(); ++i) {
        if (i) out += ',';
        append_channel(out, channels[i]);
    }
    out += R"(],"groups":[)";
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i) out += ',';
        append_string(out, groups[i]);
    }
    out += R"(],"source":)";
    append_string(out, source);
    out += R"(,"partial":)";
    out += partial ? "true" : "false";
    if (message) {
        out += R"(,"message":)";
        append_string(out, *message);
    }
    out += '}';
    return out;
}

}  // namespace brivanta::live
