/*
 * Fetches a subtitle file over HTTP, stores it on disk and has mpv load it as the selected track.
 * add_external_subtitle runs the steps in order and passes its result to run_subtitle_add for the
 * mpv part. The engine is locked only to read the target and again for the mpv step, not during
 * the download, so playback may change in between. The target carried across that gap is what
 * reveals such a change. The helpers for extension, file name and title touch no engine state.
 */
#include "player/subtitles.h"

#include <cctype>

#include "dispatch/args.h"
#include "dispatch/runtime.h"
#include "cloud/client.h"
#include "core/files.h"
#include "core/text.h"
#include "core/uuid.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "platform/folders.h"
#include "player/mpv/ipc.h"

namespace brivanta::player {

namespace fs = std::filesystem;

namespace {

// Accepts tab and 0x20 to 0x7E; an empty text passes. A content type that fails this is treated as
// absent, which leaves the choice of extension to the URL and the body.
bool visible_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return false;
    return true;
}

}  // namespace

std::string subtitle_file_extension(std::string_view url, std::string_view content_type, std::string_view body) {
    // Without a "?" find gives npos and the whole URL is taken. "Movie.VTT?v=2" becomes
    // "movie.vtt" and answers "vtt" whatever the server declares.
    std::string path = ascii_lower(url.substr(0, url.find('?')));
    if (path.ends_with(".ass") || path.ends_with(".ssa")) return "ass";
    if (path.ends_with(".vtt") || path.ends_with(".webvtt")) return "vtt";
    if (path.ends_with(".srt")) return "srt";
    // A substring match, so parameters do no harm: "text/vtt; charset=utf-8" still gives "vtt"
    // below. The caller passes the type already in lower case.
    if (content_type.find("ass") != std::string_view::npos || content_type.find("ssa") != std::string_view::npos)
        return "ass";
    if (content_type.find("vtt") != std::string_view::npos) return "vtt";
    // The cut at 64 bytes can split a multi-byte character, hence the repair to valid UTF-8 before
    // the text is examined.
    std::string head = to_valid_utf8(body.substr(0, 64));
    size_t start = head.find_first_not_of(" \t\r\n\f\v");
    // A head of nothing but blanks has no start; the empty view then matches no signature and the
    // result is "srt".
    std::string_view text = start == std::string::npos ? std::string_view() : std::string_view(head).substr(start);
    if (text.rfind("WEBVTT", 0) == 0) return "vtt";
    if (text.rfind("[Script Info]", 0) == 0 || text.rfind("[V4+ Styles]", 0) == 0) return "ass";
    return "srt";
}

std::string subtitle_file_name(const std::optional<std::string>& lang, std::string_view extension) {
    std::string name = uuid_v4();
    if (lang && !lang->empty()) {
        name += '-';
        // Each character (not byte) other than an ASCII letter, digit or "-" becomes "_".
        for (size_t i = 0; i < lang->size();) {
            unsigned char c = static_cast<unsigned char>((*lang)[i]);
            // The lead byte gives the character's length, so the three bytes E4 B8 AD add one "_"
            // rather than three. A stray continuation byte counts as one. For a character cut off
            // at the end, i passes the size and the loop ends without reading further.
            size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (c < 0x80 && (std::isalnum(c) || c == '-')) name += static_cast<char>(c);
            else name += '_';
            i += len;
        }
    }
    name += '.';
    name += extension;
    return name;
}

// An empty text counts as missing, so a title of "" still falls back to the language.
std::string subtitle_track_title(const std::optional<std::string>& title, const std::optional<std::string>& lang) {
    if (title && !title->empty()) return *title;
    if (lang && !lang->empty()) return *lang;
    return "External";
}

Status check_subtitle_url(const std::string& url) {
    if (url.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return fail("Subtitle URL required");
    // rfind with position 0 compares only at the start of the text, so a scheme further inside the
    // URL does not count.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return fail("Subtitle URL must be http(s)");
    if (url.find("127.0.0.1") != std::string::npos || url.find("localhost") != std::string::npos)
        return fail("Local streaming-server subtitle URLs are not supported on Linux");
    return {};
}

fs::path external_subs_dir() { return platform::app_local_data_dir() / "external-subs"; }

SubtitleTarget current_subtitle_target(GuardedEngine& engine) {
    // Both values are read under one lock, so they describe the same moment.
    auto e = engine.lock();
    return {e->load_counter, e->url.has_value()};
}

Status run_subtitle_add(GuardedEngine& engine, const SubtitleTarget& target, const std::string& file_path,
                        const std::string& track_title) {
    // Held until mpv's reply is in, so the engine record cannot change between the check of the
    // target and the add. With target.load 7, a load_counter of 8 is refused; a missing URL
    // matters only if there was one at the pick.
    auto e = engine.lock();
    // Each load counts up the generation and a stop forgets the stream's URL; either one since
    // the pick means mpv now holds another stream (or none), which must not get this file.
    if (e->load_counter != target.load || (target.streaming && !e->url))
        return fail(std::string(kSubtitleStreamChanged));
    // Either a running mpv or a surface to draw into is enough; with neither, nothing is started.
    if (!e->child && !e->surface_window_id) return fail("Player not ready — load media before adding subtitles");
    BRV_CHECK(ensure_mpv_running(*e));
    BRV_TRY(json reply, engine_command(*e, json::array({"sub-add", file_path, "select", track_title})));
    // mpv answers every request; an idle one (nothing loaded) or one that cannot read the file
    // refuses the add in its reply, and that refusal is the command's failure.
    if (auto refused = ipc_reply_error(reply)) return fail(std::string(kSubtitleRefused) + *refused);
    return {};
}

Status add_external_subtitle(GuardedEngine& engine, const std::string& url, const std::optional<std::string>& title,
                             const std::optional<std::string>& lang) {
    BRV_CHECK(check_subtitle_url(url));
    // The stream the page picked the subtitle for is the one playing when the command starts.
    const SubtitleTarget target = current_subtitle_target(engine);
    BRV_TRY(auto client, net::make_http_client({cloud::user_agent(), std::chrono::seconds(30)}));
    net::HttpRequest request;
    request.url = url;
    request.max_body_bytes = kSubtitleMaxBytes;
    auto sent = client->send(request);
    // Tested ahead of BRV_TRY, which would return the client's own error in place of this text.
    if (!sent && sent.error_kind() == ErrorKind::TooLarge) return fail("Subtitle download is too large (over 16 MB)");
    BRV_TRY(net::HttpResponse response, std::move(sent));
    std::string content_type;
    if (auto ct = response.header("content-type"); ct && visible_ascii(*ct)) content_type = ascii_lower(*ct);
    if (response.status < 200 || response.status > 299)
        return fail("Subtitle download HTTP " + net::http_status_text(response.status));
    const std::string& body = response.body;
    if (body.empty()) return fail("Empty subtitle download");
    // The casts matter where char is signed: 0x8B would be negative there and never equal the
    // constant. The size test keeps a one-byte body from being read past its end.
    if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1F && static_cast<unsigned char>(body[1]) == 0x8B)
        return fail("Gzipped subtitles are not supported yet — try another entry");
    if (body.size() >= 2 && body[0] == 'P' && body[1] == 'K')
        return fail("Zipped subtitle archives are not supported yet — try another entry");
    std::string extension = subtitle_file_extension(url, content_type, body);

    fs::path dir = external_subs_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("sub cache dir: " + ec.message());
    // The fresh UUID gives each download its own file, so adding the same language twice does not
    // replace a file mpv may still be using.
    fs::path file = dir / subtitle_file_name(lang, extension);
    if (auto written = write_file_atomic(file, body); !written) return fail("write sub: " + written.error());

    std::string path_text = file.string();
    // The path travels to mpv inside a JSON command, and JSON text has to be valid UTF-8, which a
    // Linux path need not be.
    path_text = to_valid_utf8(path_text);
    std::string track_title = subtitle_track_title(title, lang);

    // The lambda borrows the locals by reference; they stay alive because its Status is awaited
    // here.
    return dispatch::run_blocking([&] { return run_subtitle_add(engine, target, path_text, track_title); },
                             "player_add_external_subtitle");
}

}  // namespace brivanta::player
