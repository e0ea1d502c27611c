// From an add-on's manifest URL to its synchronised packages: the check of a typed manifest
// URL, the manifest fetch (http and https only, redirects too; JSON nested at most 128 deep),
// the reading of a manifest into one `AddonPackage` per stream or subtitles resource, the
// catalogue test, and the Orion marker test of a name and a URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

// The trimmed URL (case and query kept), or "Manifest URL is empty", "Manifest URL must use
// https://", "Manifest URL must end with .json".
Result<std::string> validate_manifest_url(std::string_view url);

// One GET with "Accept: application/json": the manifest as JSON of any kind, or the client's
// text, "Manifest HTTP {status}: {body cut to 160 bytes}", "Manifest is not JSON: {}".
Result<json> fetch_manifest(const cloud::CloudClient& cloud, const std::string& url);

// A URL read from the account's rows, fetched only when it is http(s) with a host; any other
// fails like a fetch.
Result<json> fetch_stored_manifest(const cloud::CloudClient& cloud, const std::string& url);

// One package per "stream"/"subtitles" resource of the manifest (or of each manifest of an
// array); without any, the document's ready package objects. Never fails.
std::vector<json> parse_manifest(const json& manifest, std::string_view manifest_url);

// The manifest (an object) offers catalogues: a "catalog"/"catalogs" resource, or a non-empty
// "catalogs" array.
bool manifest_has_catalog(const json& manifest);

// A text resource lower-cased, or an object resource's "name" text lower-cased; else none.
std::optional<std::string> manifest_resource_name(const json& resource);

// The name, trimmed, is "orion" in any ASCII case, or the URL holds "orion=".
bool is_orion(std::string_view name, std::string_view url);
// The name half of that test alone.
bool is_orion_name(std::string_view name);

// The Orion test of a stored package: name from "master_name" when present (empty when not a
// text), else the "name" text; URL the "url" text.
bool is_orion_package(const json& package);

// The synchronised list to save once `fresh` packages were read from their add-ons'
// manifests: the fresh packages in order, then the `stored` entries that are not Orion
// packages and whose normalised "url" no fresh package has, without repeats
// (`dedupe_packages`). An add-on's stored packages are replaced as a whole, so a resource its
// manifest no longer offers leaves the list.
std::vector<json> merge_manifest_packages(std::vector<json> fresh, std::vector<json> stored);

}  // namespace brivanta::addons
