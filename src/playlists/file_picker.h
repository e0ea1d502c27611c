// The file-open dialog of the local import, handed in at start (the window toolkit lives
// above this folder): `show` puts the dialog on the event-loop thread and calls its answer
// exactly once with the chosen path or none; `pick_m3u_playlist_file` waits for that one
// answer without a time limit.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brivanta::playlists {

using PickAnswer = std::function<void(std::optional<std::filesystem::path>)>;

struct FilePicker {
    // Fails when the dialog cannot be handed to the event-loop thread.
    std::function<Status(PickAnswer)> show;
};

inline constexpr const char* kPickerTitle = "Choose an M3U playlist";
inline constexpr const char* kPickerFilterName = "Playlist";

// The extensions the local import reads, whatever their capitals.
inline constexpr std::array<std::string_view, 2> kPlaylistExtensions{"m3u", "m3u8"};

// The "Playlist" filter's name patterns, one per extension: the chooser compares names with
// their capitals, so each letter is a bracket of both ("*.[mM]3[uU]").
std::vector<std::string> picker_patterns();

void set_file_picker(FilePicker picker);

// The chosen path, none on cancel; "receiving on a closed channel" when the answer is
// dropped without being sent, "No file dialog" when none was handed in.
Result<std::optional<std::filesystem::path>> pick_m3u_playlist_file();

}  // namespace brivanta::playlists
