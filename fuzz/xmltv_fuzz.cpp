// libFuzzer target of the XMLTV reader: the input is read whole and again cut into chunks at
// points taken from its first bytes; both readings must keep the same programmes, within the
// window and the cap.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "iptv/xmltv.h"

using namespace brivanta::iptv;

namespace {

constexpr int64_t kReference = 1709317800;

XmltvProgrammes read(std::string_view text, const std::vector<size_t>& cuts) {
    XmltvReader reader(kReference);
    size_t at = 0;
    for (size_t cut : cuts) {
        feed_xmltv_chunk(reader, text.substr(at, cut - at));
        at = cut;
    }
    feed_xmltv_chunk(reader, text.substr(at));
    parse_xmltv(reader);
    return reader.take_programmes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<size_t> cuts;
    if (!text.empty()) {
        size_t step = 1 + data[0] % 37;
        for (size_t at = data[1] % (text.size() + 1); at < text.size(); at += step) cuts.push_back(at);
    }
    XmltvProgrammes whole = read(text, {});
    // Below the buffer bound the cut points change nothing.
    if (text.size() < kXmltvBufferLimit && read(text, cuts) != whole) __builtin_trap();
    for (const auto& [channel, list] : whole) {
        if (channel.empty() || list.empty() || list.size() > kXmltvPerChannel) __builtin_trap();
        for (const XmltvProgramme& p : list) {
            if (p.title.empty() || p.channel != channel) __builtin_trap();
            if (p.stop && *p.stop < kReference - kXmltvKeepBefore) __builtin_trap();
            if (p.start && *p.start > kReference + kXmltvKeepAfter) __builtin_trap();
        }
    }
    (void)parse_xmltv_time(text.substr(0, 24));
    return 0;
}
