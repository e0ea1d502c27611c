// Bringing an add-on in from its manifest URL: the preview summary (no account needed), the
// install (stream and subtitles resources become synchronised packages, a catalogue-only
// add-on one account row; Orion refused) and the Orion install, which keeps Orion as one row of
// the account's per-row list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "addons/rows.h"
#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

struct AddonManifestSummary {
    std::string url;
    std::string url_hint;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> version;
    std::vector<std::string> resources;
    uint64_t packages_count = 0;
    bool has_catalog = false;
    std::string install_path;  // "stream", "catalog" or "invalid"
    bool ok = false;
    std::optional<std::string> error;
};
ordered_json to_json(const AddonManifestSummary& summary);

inline constexpr std::string_view kNotAnAddon = "Not a stream/subtitles or catalog add-on";
inline constexpr std::string_view kOrionRefused =
    "Orion belongs under Resolvers (Debrid) — use Orion install there, not Add-ons";

// Fails only on a URL the manifest rules refuse; a failed fetch is an answer with `ok` false.
Result<AddonManifestSummary> addons_preview_manifest(const cloud::CloudClient& cloud, const std::string& url);

Result<AddonRow> addons_install(const cloud::CloudClient& cloud, const std::string& url, bool active);

Result<AddonRow> orion_install(const cloud::CloudClient& cloud, const std::string& url, bool active);

}  // namespace brivanta::addons
