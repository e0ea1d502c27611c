#include "account/guest_handoff.h"

#include <filesystem>

#include "core/result.h"
#include "library/guest_library.h"
#include "library/watched.h"
#include "library/watchlist.h"

namespace brivanta::account {
namespace fs = std::filesystem;

namespace {

std::string media_word(const std::string& type) { return type == "series" ? "tv" : "movie"; }

}  // namespace

Status delete_guest_library(const std::string& guest_id) {
    BRV_TRY(fs::path path, library::guest_library_path(guest_id));
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return {};
    if (!fs::remove(path, ec) && ec) return fail(ec.message());
    return {};
}

Result<bool> hand_off_guest_library(const cloud::CloudClient& cloud, const std::string& access_token,
                                    const std::string& guest_id, const std::string& selected_profile_id,
                                    const std::string& note_without_profile, std::vector<std::string>& notes,
                                    const std::optional<std::string>& target_profile_id) {
    BRV_TRY(library::GuestLibraryFile library, library::load_guest_library(guest_id));
    if (library.watchlist.empty() && library.watched.empty()) {
        (void)delete_guest_library(guest_id);
        return false;
    }
    if (!target_profile_id) {
        notes.push_back(note_without_profile);
        return false;
    }
    if (*target_profile_id != selected_profile_id) return true;

    std::vector<std::string> failures;
    library::GuestLibraryFile left;  // the items that did not reach the account
    for (const auto& r : library.watchlist) {
        auto added = library::add_to_watchlist(cloud, access_token, media_word(r.type), r.tmdb, r.imdb);
        if (!added) {
            failures.push_back(r.title + ": " + added.error());
            left.watchlist.push_back(r);
        }
    }
    for (const auto& r : library.watched) {
        auto marked = library::post_meta_watched(cloud, access_token, library::kMarkWatchedPath, media_word(r.type), r.tmdb,
                                        r.imdb, r.season, r.episode);
        if (!marked) {
            failures.push_back(r.title + ": " + marked.error());
            left.watched.push_back(r);
        }
    }
    if (!failures.empty()) {
        // Keep only what failed, so the next selection sends those items and does not post
        // the uploaded ones to the account a second time. Should this write fail, the whole
        // library stays and is sent again.
        (void)library::save_guest_library(guest_id, left);
        std::string joined;
        for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
        return fail(joined);
    }
    BRV_CHECK(delete_guest_library(guest_id));
    return false;
}

Result<GuestHandoffOutcome> hand_off_guest_libraries(const cloud::CloudClient& cloud, const std::string& access_token,
                                                     const std::string& selected_profile_id,
                                                     const std::vector<AccountProfile>& profiles) {
    std::optional<std::string> main_target, kids_target;
    for (const auto& p : profiles)
        if (p.is_default && !p.is_kid_profile) { main_target = p.profile_id; break; }
    if (!main_target)
        for (const auto& p : profiles)
            if (!p.is_kid_profile) { main_target = p.profile_id; break; }
    for (const auto& p : profiles)
        if (p.is_kid_profile) { kids_target = p.profile_id; break; }

    std::vector<std::string> notes;
    BRV_TRY(bool main_pending,
            hand_off_guest_library(cloud, access_token, std::string(library::kGuestMainId), selected_profile_id,
                                   "Main library stays on this device. This account has no matching profile.", notes,
                                   main_target));
    BRV_TRY(bool kids_pending,
            hand_off_guest_library(cloud, access_token, std::string(library::kGuestKidId), selected_profile_id,
                                   "Kids library stays on this device. This account has no Kids profile.", notes,
                                   kids_target));
    GuestHandoffOutcome outcome;
    if (!notes.empty()) {
        std::string joined;
        for (const auto& n : notes) joined += (joined.empty() ? "" : " ") + n;
        outcome.note = joined;
    }
    outcome.pending = main_pending || kids_pending;
    return outcome;
}

}  // namespace brivanta::account
