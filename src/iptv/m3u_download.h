// Downloads an M3U list within fixed time and size limits, as the text the reader
// (iptv/m3u.h) takes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "iptv/m3u.h"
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

// The list downloaded and read, for an import that replaces what was saved from it. An answer
// that holds no playlist at all (no entry and no "#EXTM3U" header: an error page, an empty
// body) is a failure naming the address by its hint, so it never replaces the saved channels
// and catalogues with nothing. A list with a header and no entry is read as empty.
Result<ParsedM3u> download_m3u_playlist(const net::HttpClient& http, std::string_view url,
                                        const M3uDownloadLimits& limits = {});

}  // namespace brivanta::iptv
