// Downloads an M3U list within fixed time and size limits, as the text the reader
// (iptv/m3u.h) takes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::iptv {

inline constexpr size_t kM3uMaxBytes = 33554432;  // 32 MiB; exactly this size is accepted

struct M3uDownloadLimits {
    std::chrono::milliseconds first_byte{30000};  // for the answer to begin
    std::chrono::milliseconds total{1800000};     // the whole request, body included
    size_t max_bytes = kM3uMaxBytes;
};

// The list's text (invalid UTF-8 replaced by U+FFFD), or an error text that never carries
// the URL's credentials, path or query.
Result<std::string> download_m3u(const net::HttpClient& http, std::string_view url,
                                 const M3uDownloadLimits& limits = {});

}  // namespace brivanta::iptv
