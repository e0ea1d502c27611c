// Playback progress in the account: the page's progress report (`PlaybackInsertRequest`), the
// history entry posted for it to "account/playback/insert" (v2 base), and `playback_insert`,
// which posts the entry and, for a progress of 1 or more, takes the title off the watchlist
// once per run and queues a scrobble for the profile's tracker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "library/tracker_action.h"

namespace brivanta::library {

struct PlaybackInsertRequest {
    std::string media_type;
    std::string tmdb;
    std::optional<std::string> imdb;
    std::optional<int32_t> season;
    std::optional<int32_t> episode;
    int32_t progress = 0;
    std::optional<std::string> last_update;  // passed on as it is
    std::optional<std::string> action;       // "start", "stop", else a pause
};

// The object form by key or the array form of 6 to 8 values; the JSON reader's texts.
Result<PlaybackInsertRequest> read_playback_insert_request(const json& value);

// The posted body, keys sorted: {"episode", "ids": {"imdb"?, "playlist": null, "tmdb",
// "trakt": null}, "last_update", "media_type", "progress", "season"}. Season and episode below
// 2 or absent become 1; progress is limited to 0..100; "last_update" is the request's text
// when not empty, else `now_seconds` (never below 0) in decimal.
json playback_history_entry(const PlaybackInsertRequest& request, int64_t now_seconds);

// Posts one entry; any 2xx is success (the body is not examined). Other statuses: "playback
// insert HTTP {code reason}: {body cut to 200 bytes}"; transport failures: the client's text.
Status post_playback_insert(const cloud::CloudClient& cloud, const std::string& access_token,
                            const PlaybackInsertRequest& request);

// The scrobble queued for a report with a progress of 1 or more; none below that, and none
// for a "tv" report that names no episode (a show cannot be scrobbled). A "tv" report with an
// episode but no season is queued with season 0.
std::optional<PendingAction> scrobble_action(const PlaybackInsertRequest& request);

// The command's work: "tmdb id required for history" for an empty id; the post under the
// token retry rule; then the watchlist removal and the scrobble. Answers {"ok": true}.
Result<ordered_json> playback_insert(const cloud::CloudClient& cloud, const PlaybackInsertRequest& request);

}  // namespace brivanta::library
