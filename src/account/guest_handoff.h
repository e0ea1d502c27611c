// The hand-over of the guest libraries to a newly registered account: while the session's
// hand-over flag is set, each profile selection uploads the main guest library into the
// account's main profile and the kids library into its kids profile, each when that very
// profile is selected, and deletes a library once it is uploaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "account/account.h"
#include "cloud/client.h"
#include "core/result.h"

namespace brivanta::account {

struct GuestHandoffOutcome {
    std::optional<std::string> note;  // for the page, when a library stays on this computer
    bool pending = false;             // the new value of the session's hand-over flag
};

// Both hand-overs, "guest_main" first; a failure of the first skips the second.
Result<GuestHandoffOutcome> hand_off_guest_libraries(const cloud::CloudClient& cloud, const std::string& access_token,
                                                     const std::string& selected_profile_id,
                                                     const std::vector<AccountProfile>& profiles);

// One library: success with the still-pending flag, or the item failures joined with "; ".
// After item failures the file keeps only the failed items, so a retry never posts an
// uploaded item twice.
Result<bool> hand_off_guest_library(const cloud::CloudClient& cloud, const std::string& access_token,
                                    const std::string& guest_id, const std::string& selected_profile_id,
                                    const std::string& note_without_profile, std::vector<std::string>& notes,
                                    const std::optional<std::string>& target_profile_id);

// Removes one guest library file; a missing file is no error.
Status delete_guest_library(const std::string& guest_id);

}  // namespace brivanta::account
