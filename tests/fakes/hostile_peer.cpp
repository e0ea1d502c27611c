/*
 * Builds oversized, deeply nested or slow response bodies and serves them from a loopback server,
 * and reads the process's peak memory from Linux's /proc. The test picks the next answer through
 * setters that share a mutex with the request handler; a plain answer, once set, wins until
 * another hostility is chosen. Compressed bodies come from one encoder per format and are cached.
 * Streamed bodies run until the client leaves or the peer is being destroyed.
 */
#include "fakes/hostile_peer.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

namespace brivanta::testing {

namespace {

// zlib's streaming compressor over `decoded_bytes` zeros: window bits 16 + 15 make gzip,
// 15 a zlib ("deflate") stream.
std::string zlib_zeros(size_t decoded_bytes, int window_bits) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, window_bits, 9, Z_RLE);
    static const std::string zeros(size_t{1} << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = decoded_bytes;
    int flush = Z_NO_FLUSH;
    // Each turn feeds up to 1 MiB from the same block of zeros, so the decoded size never has to
    // fit in memory. The turn that brings `left` to 0 also passes Z_FINISH; for a size of 0 that
    // is the first turn.
    do {
        size_t take = std::min(left, zeros.size());
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(take);
        // A completely filled buffer may mean that more output is pending, so deflate runs again
        // until it leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

std::string brotli_zeros(size_t decoded_bytes) {
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    static const std::string zeros(size_t{1} << 20, '\0');
    std::string out;
    size_t left = decoded_bytes;
    bool finished = false;
    while (!finished) {
        size_t take = std::min(left, zeros.size());
        left -= take;
        auto op = left == 0 ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(zeros.data());
        size_t avail_in = take;
        // One call may neither take all the input nor hand over all the output, so this repeats
        // until both are drained. Moving on earlier would drop input, because `in` restarts at the
        // block of zeros on the next turn.
        do {
            uint8_t buffer[1 << 16];
            uint8_t* next = buffer;
            size_t avail_out = sizeof buffer;
            BrotliEncoderCompressStream(state, op, &avail_in, &in, &avail_out, &next, nullptr);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - avail_out);
        } while (avail_in > 0 || BrotliEncoderHasMoreOutput(state));
        finished = op == BROTLI_OPERATION_FINISH && BrotliEncoderIsFinished(state);
    }
    BrotliEncoderDestroyInstance(state);
    return out;
}

// A zstd frame of run-length blocks: each block of four bytes stands for 128 KiB of zeros.
std::string zstd_zeros(size_t decoded_bytes) {
    constexpr uint32_t kBlock = 128 * 1024;
    std::string out("\x28\xB5\x2F\xFD", 4);  // the frame's magic number
    out += '\x00';                            // no content size, no checksum, no dictionary
    out += static_cast<char>(7 << 3);         // a window of 2^(10+7) bytes = 128 KiB
    size_t left = decoded_bytes;
    do {
        uint32_t size = static_cast<uint32_t>(std::min<size_t>(left, kBlock));
        left -= size;
        // The three header bytes go out lowest first. A full block that is not the last gives
        // 131072 << 3 | 2 = 0x100002, sent as 02 00 10; as the last block it starts with 03. A
        // decoded size of 0 still yields one last block of length 0, which the frame needs to end.
        uint32_t header = (left == 0 ? 1u : 0u) | (1u << 1) | (size << 3);  // last flag, RLE, size
        out += static_cast<char>(header & 0xFF);
        out += static_cast<char>((header >> 8) & 0xFF);
        out += static_cast<char>((header >> 16) & 0xFF);
        out += '\0';  // the repeated byte
    } while (left > 0);
    return out;
}

}  // namespace

std::string hostility_name(Hostility hostility) {
    switch (hostility) {
        case Hostility::EndlessBody: return "endless body";
        case Hostility::InflatingBody: return "gzip bomb";
        case Hostility::DeepNesting: return "deep nesting";
        case Hostility::Trickle: return "trickle";
    }
    return "?";
}

const std::string& inflating_body(const std::string& encoding, size_t decoded_bytes) {
    static std::mutex lock;
    static std::map<std::pair<std::string, size_t>, std::string> made;
    // Held while a body is built, so two requests for the same one do not both compress it. The
    // returned reference outlives the lock because map entries stay in place and none is erased.
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(encoding, decoded_bytes);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    // An encoding other than the first three names falls through to zstd, misspelt ones included.
    std::string body = encoding == "gzip"      ? zlib_zeros(decoded_bytes, 16 + MAX_WBITS)
                       : encoding == "deflate" ? zlib_zeros(decoded_bytes, MAX_WBITS)
                       : encoding == "br"      ? brotli_zeros(decoded_bytes)
                                               : zstd_zeros(decoded_bytes);
    return made.emplace(key, std::move(body)).first->second;
}

// The routes go in through the setup callback, before the server listens. `server_` is declared
// last, so the members that the handler uses exist before the first request and outlive the
// server's thread.
HostilePeer::HostilePeer()
    : server_("127.0.0.1", [this](httplib::Server& s) {
          auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
          s.Get(".*", handler);
          s.Post(".*", handler);
      }) {}

// Runs before `server_` is destroyed, whose destructor joins the thread: an endless or trickling
// provider must see the flag and return false, or the join would wait on it.
HostilePeer::~HostilePeer() { closing_ = true; }

void HostilePeer::answer(Hostility hostility, std::string prefix, std::string suffix) {
    std::lock_guard<std::mutex> guard(mutex_);
    hostility_ = hostility;
    prefix_ = std::move(prefix);
    suffix_ = std::move(suffix);
    plain_set_ = false;
}

void HostilePeer::set_inflation(std::string encoding, size_t decoded_bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    encoding_ = std::move(encoding);
    inflated_ = decoded_bytes;
}

void HostilePeer::answer_plainly(std::string body) {
    std::lock_guard<std::mutex> guard(mutex_);
    plain_ = std::move(body);
    plain_set_ = true;
}

void HostilePeer::serve(const httplib::Request&, httplib::Response& res) {
    ++requests_;
    std::unique_lock<std::mutex> guard(mutex_);
    if (plain_set_) {
        res.set_content(plain_, "application/json");
        return;
    }
    // Content types that cpp-httplib does not compress on its own, so bodies go out as given.
    switch (hostility_) {
        case Hostility::EndlessBody:
            // The provider never calls `sink.done`, so the body has no regular end.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                static const std::string block(size_t{1} << 16, 'x');
                return !closing_ && sink.write(block.data(), block.size());
            });
            return;
        case Hostility::InflatingBody: {
            res.set_header("Content-Encoding", encoding_);
            res.set_content(inflating_body(encoding_, inflated_), "application/octet-stream");
            return;
        }
        case Hostility::DeepNesting: {
            std::string body = prefix_;
            // Equal runs of opening and closing brackets keep the text balanced: 400,000 bytes
            // plus the prefix and suffix.
            body.append(kNestingDepth, '[');
            body.append(kNestingDepth, ']');
            body += suffix_;
            res.set_content(body, "application/octet-stream");
            return;
        }
        case Hostility::Trickle:
            guard.unlock();
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // One second is slept in ten slices, so closing is noticed after about 100 ms
                // rather than a full second.
                for (int i = 0; i < 10 && !closing_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return !closing_ && sink.write("[", 1);
            });
            return;
    }
}

size_t peak_memory_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // given in kB
    return 0;
}

void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    // Linux takes the value 5 here as a request to reset the peak resident size to the current
    // one. If the file cannot be opened, nothing is written and the old peak stays.
    clear << "5";
}

// The `__has_feature` test sits in a nested #if because a compiler without that macro could not
// parse it as part of the outer condition.
bool memory_is_instrumented() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace brivanta::testing
