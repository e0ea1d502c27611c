// The update manifest "desktop-version" and the update check: reading the manifest strictly,
// picking this build's package ("linux-x86_64"), comparing build numbers, and the check
// itself, which never fails: every failure comes back as the result's `error` text.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::update {

// The key of this build in the manifest's targets, and the target of every package it takes.
inline constexpr std::string_view kTargetKey = "linux-x86_64";

struct TargetArtifact {
    std::string url;
    std::string signature;
};

struct DesktopManifest {
    std::string version;
    int32_t build = 0;
    std::string severity;
    std::optional<int32_t> min_build;
    std::optional<std::string> notes;
    std::map<std::string, TargetArtifact> targets;
};

// The package chosen for this build, written to the page and given back to the install.
struct UpdatePackage {
    std::string version;
    int32_t build = 0;
    std::string severity;
    std::optional<int32_t> min_build;
    std::string url;
    std::string signature;
    std::optional<std::string> notes;
    std::string target;
};

struct UpdateCheckResult {
    std::string current_version;
    int32_t current_build = 0;
    bool update_available = false;
    bool required = false;
    std::optional<UpdatePackage> manifest;
    std::optional<std::string> error;
};

// {version, build, severity, minBuild, url, signature, notes, target} in this order.
ordered_json to_json(const UpdatePackage& package);
// {currentVersion, currentBuild, updateAvailable, required, manifest, error} in this order.
ordered_json to_json(const UpdateCheckResult& result);

// Reads a manifest body: one JSON object with only white space around it; a key given twice
// in the manifest or in a package, a missing required key or a value of the wrong kind
// refuses the whole manifest (unknown keys are skipped; a target given twice keeps the later).
Result<DesktopManifest> read_desktop_manifest(std::string_view body);

// This build's package of a manifest, or "desktop-version has no package for {}" /
// "desktop-version package for {} is missing url or signature".
Result<UpdatePackage> package_for_target(const DesktopManifest& manifest);

// The answer for a package against the running build: offered when its build is newer,
// required when its severity is "required" (ASCII case ignored) or its minBuild is newer.
UpdateCheckResult decide_update(UpdatePackage package, std::string current_version, int32_t current_build);

struct CheckSettings {
    std::string manifest_url;  // the update origin + "/desktop-version"
    std::string key_setting;   // the updater public key; unset means updates are off
    std::string current_version;
    int32_t current_build = 0;
    std::chrono::milliseconds timeout{20000};  // the whole exchange
};

// Fetches the manifest with a client of its own (User-Agent "Brivanta/{version} (linux-x86_64)",
// nothing else set) and answers the result. With no key configured it answers the
// not-configured text and fetches nothing.
UpdateCheckResult update_check(const CheckSettings& settings);

}  // namespace brivanta::update
