// The move of older account add-on rows into the synchronised package list, at most once per
// process run unless forced: each row whose manifest offers stream or subtitles resources adds
// those packages to the list, and the row is deleted unless its add-on also offers catalogues.
// The pass fetches the manifests and decides without any lock; it holds the synchronised
// list's lock only while it reads that list again, merges and saves it.
#pragma once

#include <cstdint>
#include <string>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

struct PromotionReport {
    std::string detail;
    uint32_t promoted_packages = 0;
    uint32_t deleted_account_rows = 0;
    uint32_t sync_total = 0;
    bool skipped = false;
};
// {"promotedPackages", "deletedAccountRows", "syncTotal", "skipped", "detail"}.
ordered_json to_json(const PromotionReport& report);

// The pass. Unforced after a completed pass, or while another pass runs: a skipped report
// ("already promoted this session", "a promotion pass is already running"), without a request.
// An unreadable account list leaves the once-per-run flag unset, so a later pass still runs.
Result<PromotionReport> promote_legacy_addons(const cloud::CloudClient& cloud, bool force);

// Forgets that a pass completed (tests).
void reset_legacy_promotion();

}  // namespace brivanta::addons
