// Changing and listing installed add-ons: the delete and the activation of one add-on (a
// synchronised package by its URL, or an account row by its id) and the list of every
// installed add-on as page rows (account rows first, then packages; Orion packages left out).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addons/rows.h"
#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

struct AddonMutateRequest {
    std::string source;
    std::optional<int64_t> id;
    std::optional<std::string> package_url;
    std::optional<bool> active;
};

// Answers nothing on success. A synchronised delete that matches no package leaves the list
// as it is.
Status addons_delete(const cloud::CloudClient& cloud, const AddonMutateRequest& request);

Result<AddonRow> addons_set_active(const cloud::CloudClient& cloud, const AddonMutateRequest& request);

// The account's add-on rows, then the synchronised packages (Orion left out); a list that
// cannot be read fails the whole answer with its text.
Result<std::vector<AddonRow>> thirdparties_list(const cloud::CloudClient& cloud);

}  // namespace brivanta::addons
