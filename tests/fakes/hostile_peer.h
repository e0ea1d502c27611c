// A loopback peer that answers every GET and POST, on any path, with one hostile body chosen
// by the test: an endless body, a small compressed body that inflates far past every limit
// (gzip, deflate, br or zstd, announced by Content-Encoding), a JSON text nested 200,000
// deep (between a prefix and a suffix, so it can sit inside an envelope), or a body trickled
// one byte a second. Also the process's peak resident memory, for the bounds a test states.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "fakes/loopback_server.h"

namespace brivanta::testing {

enum class Hostility { EndlessBody, InflatingBody, DeepNesting, Trickle };

// "endless body", "gzip bomb", "deep nesting", "trickle".
std::string hostility_name(Hostility hostility);

// A body in `encoding` ("gzip", "deflate", "br" or "zstd") that decodes to `decoded_bytes`
// zero bytes; made once per encoding and size and kept for the life of the process.
const std::string& inflating_body(const std::string& encoding, size_t decoded_bytes);

class HostilePeer {
public:
    HostilePeer();
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // Every later answer is `hostility`; the nesting sits between `prefix` and `suffix`.
    void answer(Hostility hostility, std::string prefix = "", std::string suffix = "");
    // The encoding of the inflating body and the size it decodes to (gzip, 512 MB unless set).
    void set_inflation(std::string encoding, size_t decoded_bytes = kInflatedBytes);
    // Answers `body` as it is, with status 200.
    void answer_plainly(std::string body);

    std::string origin() const { return server_.origin(); }
    std::string url(const std::string& path) const { return server_.url(path); }
    size_t requests() const { return requests_.load(); }

    static constexpr size_t kNestingDepth = 200000;
    static constexpr size_t kInflatedBytes = size_t{512} << 20;

private:
    void serve(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex mutex_;
    Hostility hostility_ = Hostility::EndlessBody;
    std::string prefix_, suffix_, encoding_ = "gzip";
    size_t inflated_ = kInflatedBytes;
    std::string plain_;
    bool plain_set_ = false;
    std::atomic<size_t> requests_{0};
    std::atomic<bool> closing_{false};
    LoopbackServer server_;
};

// The peak resident memory of this process since the last `reset_peak_memory` (VmHWM), in
// bytes; 0 when the system does not tell.
size_t peak_memory_bytes();
// Starts a new peak from the memory in use now.
void reset_peak_memory();
// True in a build with the address or thread sanitizer, whose shadow memory (and quarantine) make the
// process's resident size no measure of what the program keeps.
bool memory_is_instrumented();

}  // namespace brivanta::testing
