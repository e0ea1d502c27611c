#include "core/gzip_stream.h"

#include <zlib.h>

#include <string>

namespace brivanta {

namespace {
constexpr size_t kOutputBlock = 65536;
}

struct GzipStream::State {
    z_stream z{};
    bool ready = false;
    bool member_ended = false;  // the last member ended; more input starts a new one
    std::string out = std::string(kOutputBlock, '\0');
};

bool looks_gzip(std::string_view head) {
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
           static_cast<unsigned char>(head[1]) == 0x8b;
}

GzipStream::GzipStream() : state_(std::make_unique<State>()) {
    // 16 + MAX_WBITS: a gzip wrapper, not a raw or zlib stream.
    state_->ready = inflateInit2(&state_->z, 16 + MAX_WBITS) == Z_OK;
}

GzipStream::~GzipStream() {
    if (state_->ready) inflateEnd(&state_->z);
}

Result<bool> GzipStream::feed(std::string_view chunk, const Sink& sink) {
    State& s = *state_;
    if (!s.ready) return fail("Compressed data cannot be read");
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    s.z.avail_in = static_cast<uInt>(chunk.size());
    // Loop while input is left, or while the last call filled the output (more may wait).
    do {
        if (s.member_ended) {
            if (s.z.avail_in == 0) break;
            // Padding after the last member (zero bytes) is no new member.
            if (*s.z.next_in == 0) {
                ++s.z.next_in;
                --s.z.avail_in;
                s.z.avail_out = 1;
                continue;
            }
            if (inflateReset(&s.z) != Z_OK) return fail("Compressed data is damaged");
            s.member_ended = false;
        }
        s.z.next_out = reinterpret_cast<Bytef*>(s.out.data());
        s.z.avail_out = static_cast<uInt>(s.out.size());
        int rc = inflate(&s.z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return fail("Compressed data is damaged");
        size_t produced = s.out.size() - s.z.avail_out;
        if (produced > 0 && !sink(std::string_view(s.out.data(), produced))) return false;
        if (rc == Z_STREAM_END) s.member_ended = true;
        else if (produced == 0) break;  // needs more input
    } while (s.z.avail_in > 0 || s.z.avail_out == 0);
    return true;
}

}  // namespace brivanta
