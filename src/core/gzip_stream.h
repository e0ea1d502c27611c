// Streaming gzip decoding over zlib, for bodies that arrive gzip-compressed without a
// Content-Encoding header (a guide served as a ".xml.gz" file): `looks_gzip` tests the two
// magic bytes, and a `GzipStream` inflates the body chunk by chunk, handing its output on in
// blocks of at most 64 KiB so the caller can stop at any size (a small input cannot make it
// inflate more than one block past the caller's stop). Concatenated gzip members are read
// one after another.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"

namespace brivanta {

// The text begins with the gzip magic bytes 0x1f 0x8b.
bool looks_gzip(std::string_view head);

class GzipStream {
public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Receives a block of decoded output; answering false stops the decoding.
    using Sink = std::function<bool(std::string_view block)>;

    // Inflates `chunk`, calling `sink` for each block of output. Answers false when the sink
    // stopped the decoding, true when all of the chunk was consumed; fails with
    // "Compressed data is damaged" on input that is not gzip data.
    Result<bool> feed(std::string_view chunk, const Sink& sink);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brivanta
