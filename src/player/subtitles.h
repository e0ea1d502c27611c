// External subtitles (player_add_external_subtitle): downloads an http(s) subtitle file,
// refuses archives and compressed files, names it by a fresh UUID, the language and its kind
// (ass, vtt, srt) in "external-subs" of the local data folder, and has mpv add and select it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "player/engine.h"

namespace brivanta::player {

inline constexpr size_t kSubtitleMaxBytes = 16u << 20;
// The failure of an add mpv refused, followed by mpv's own text ("error running command").
inline constexpr std::string_view kSubtitleRefused = "mpv could not add the subtitle: ";
// The failure of an add whose stream was replaced (the next load) or stopped while its file
// was downloaded: the file belongs to the stream it was picked for, not to whatever plays now.
inline constexpr std::string_view kSubtitleStreamChanged = "The stream changed while the subtitle was downloaded";

// The stream a subtitle was picked for: the engine's load generation and whether a stream
// was loaded, read when the command starts.
struct SubtitleTarget {
    uint64_t load = 0;
    bool streaming = false;
};

// "ass", "vtt" or "srt": from the URL's path ending, else the content type, else the body.
std::string subtitle_file_extension(std::string_view url, std::string_view content_type, std::string_view body);
// "{uuid}-{lang}.{ext}", the language reduced to letters, digits and "-" (others become "_").
std::string subtitle_file_name(const std::optional<std::string>& lang, std::string_view extension);
// The track title: the title, else the language, else "External".
std::string subtitle_track_title(const std::optional<std::string>& title, const std::optional<std::string>& lang);
// The URL checks, in order: empty, not http(s), loopback.
Status check_subtitle_url(const std::string& url);
// "external-subs" in the local data folder.
std::filesystem::path external_subs_dir();

// The target of an add starting now (takes the engine's lock).
SubtitleTarget current_subtitle_target(GuardedEngine& engine);

// The mpv step: adds the file as a selected subtitle track (may start mpv). A later load or a
// stop since `target` was read fails with kSubtitleStreamChanged and sends nothing; mpv
// refusing the add (nothing loaded, an unreadable file) fails with kSubtitleRefused and mpv's text.
Status run_subtitle_add(GuardedEngine& engine, const SubtitleTarget& target, const std::string& file_path,
                        const std::string& track_title);

// The whole command.
Status add_external_subtitle(GuardedEngine& engine, const std::string& url, const std::optional<std::string>& title,
                             const std::optional<std::string>& lang);

}  // namespace brivanta::player
