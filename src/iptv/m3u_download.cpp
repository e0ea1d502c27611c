#include "iptv/m3u_download.h"

#include "iptv/records.h"
#include "core/text.h"
#include "net/http_status.h"

namespace brivanta::iptv {

Result<std::string> download_m3u(const net::HttpClient& http, std::string_view url_in,
                                 const M3uDownloadLimits& limits) {
    auto valid = validate_playlist_url(url_in);
    if (!valid) return valid.failure();
    const std::string& url = *valid;

    net::HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "*/*"}};
    request.timeout = limits.total;
    request.first_byte_timeout = limits.first_byte;
    // The client refuses a declared length above the limit before any body byte is read,
    // and otherwise stops as soon as the next chunk would pass it.
    request.max_body_bytes = limits.max_bytes;
    request.body_name = "Playlist";
    request.on_head = [](const net::HttpResponse& head) { return head.status >= 200 && head.status <= 299; };
    auto response = http.send(request);
    if (!response) {
        if (response.error_kind() == ErrorKind::FirstByteTimeout)
            return fail(ErrorKind::FirstByteTimeout,
                        "Playlist timed out waiting for the first byte (" + playlist_url_hint(url) + ")");
        if (response.error_kind() == ErrorKind::TooLarge) return fail(ErrorKind::TooLarge, "Playlist is larger than 32 MB");
        return fail(response.error_kind(), mask_playlist_url(response.error(), url));
    }
    if (response->status < 200 || response->status > 299)
        return fail(ErrorKind::HttpStatus,
                    "Playlist HTTP " + net::http_status_text(response->status) + " (" + playlist_url_hint(url) + ")",
                    response->status);
    return utf8_lossy(std::move(response->body));
}

Result<ParsedM3u> download_m3u_playlist(const net::HttpClient& http, std::string_view url,
                                        const M3uDownloadLimits& limits) {
    BRV_TRY(std::string text, download_m3u(http, url, limits));
    BRV_TRY(ParsedM3u parsed, parse_m3u(std::move(text)));
    if (parsed.entries.empty() && !parsed.header)
        return fail("Playlist download holds no playlist: no entries and no #EXTM3U header (" +
                    playlist_url_hint(trim_space(url)) + ")");
    return parsed;
}

}  // namespace brivanta::iptv
