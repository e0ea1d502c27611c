// The account's two add-on lists at the cloud service and their records: the synchronised
// package list ("/sync/thirdparties" on the v2 base; one `AddonPackage` per add-on resource,
// always read and saved whole) and the older per-row list ("/thirdparties" on the account
// base; one `ThirdPartyRecord` per add-on). Also the small shared routines of every add-on
// command and the builder of one retry-safe authorised POST.
//
// Read–change–save of the synchronised list goes through `edit_sync_thirdparties`, which holds
// one process-wide lock from the read to the save, so two commands editing it at once never
// lose each other's change.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

// Comparison form of an add-on URL: cut at the first "?", trailing "/" removed, ASCII
// letters lower-cased.
std::string normalize_addon_url(std::string_view url);
// The text before the last "/" (the whole text when it has none): the base of an add-on's
// resource requests.
std::string addon_base_url(std::string_view manifest_url);
// The label of a package or row: the first present of "third_party_name", "thirdPartyName",
// "master_name", "name" (else "title") decides; a non-text gives "addon".
std::string addon_display_name(const json& row);
// The manifest URL of a row: "manifest" when present, else "url"; non-empty texts only.
std::string addon_manifest_url(const json& row);
// The URL marks the Orion add-on ("orion=" in any letter case).
bool has_orion_key(std::string_view url);
// "YYYY-MM-DDTHH:MM:SSZ" of Unix seconds (before 1970 counts as 0).
std::string utc_timestamp(int64_t unix_seconds);
// Sets "last_updated" to the current time in every object of the list.
void stamp_last_updated(std::vector<json>& packages);
// The packages without repeats, in order. Two packages repeat each other when their
// normalised "url" and their resource "type" (ASCII-lowercased) are equal, so an add-on that
// serves streams and subtitles keeps both packages; a package without a URL is dropped.
std::vector<json> dedupe_packages(const std::vector<json>& packages);
// The seven-key per-row record {active, id, is_active, manifest, thirdPartyName,
// third_party_name, url}; "id" is empty for none, "" and "0".
json build_thirdparty_record(const std::optional<std::string>& id, const std::string& name,
                             const std::string& manifest_url, bool active);

// The cloud calls; each sends one request with the bearer headers (no Version header).
Result<std::vector<json>> list_sync_thirdparties(const cloud::CloudClient& cloud, const std::string& token);
Result<std::vector<json>> list_account_thirdparties(const cloud::CloudClient& cloud, const std::string& token);
Result<std::vector<json>> save_sync_thirdparties(const cloud::CloudClient& cloud, const std::string& token,
                                                 const std::vector<json>& packages);
Result<json> create_account_thirdparty(const cloud::CloudClient& cloud, const std::string& token, const json& record);
// A 404 or 405 answer is repeated as a create.
Result<json> update_account_thirdparty(const cloud::CloudClient& cloud, const std::string& token, const json& record);
Status delete_account_thirdparty(const cloud::CloudClient& cloud, const std::string& token, int64_t id);

// One GET of a row list under the cloud rules of these calls: the envelope's "data" elements
// (none when "data" is absent or not an array); "HTTP {}: {}" with the body cut to `budget`,
// "Bad envelope: {}", the envelope's message or "Cloud request failed".
Result<std::vector<json>> list_cloud_rows(const cloud::CloudClient& cloud, const std::string& token,
                                          const Result<std::string>& url, size_t budget);

// One POST or PUT of a JSON record: the envelope's "data" (null when absent); texts as above,
// the body cut to `budget`.
Result<json> send_cloud_record(const cloud::CloudClient& cloud, const std::string& token, std::string method,
                               const Result<std::string>& url, const json& record, size_t budget);
// One DELETE: a 2xx answer that is not an envelope counts as success; texts as above.
Status delete_cloud_row(const cloud::CloudClient& cloud, const std::string& token, const Result<std::string>& url,
                        size_t budget);

// The process-wide lock around read–change–save of the synchronised list; the read–change–
// write of one per-row list row (activation, the Orion install) holds it too.
std::mutex& sync_thirdparties_lock();

// Under that lock and the one-retry rule for each call: reads the list, lets `edit` change it,
// stamps it and saves it whole; answers the saved list as the service returns it.
using PackageEdit = std::function<Result<std::vector<json>>(std::vector<json>)>;
Result<std::vector<json>> edit_sync_thirdparties(const cloud::CloudClient& cloud, const PackageEdit& edit);

// The same, but the change stamps what it means to stamp itself, and may answer none: the list
// is then not saved and the list as read is the answer.
using PackageChange = std::function<Result<std::optional<std::vector<json>>>(std::vector<json>)>;
Result<std::vector<json>> change_sync_thirdparties(const cloud::CloudClient& cloud, const PackageChange& change);

// One attempt of an authorised JSON POST for the one-retry rule: every call posts its own deep
// copy of `body` with the token it is given, through `post`.
using JsonPost = Result<json> (*)(const cloud::CloudClient&, const std::string&, const json&);
std::function<Result<json>(const std::string&)> cloud_post_attempt(const cloud::CloudClient& cloud, json body,
                                                                   JsonPost post);

}  // namespace brivanta::addons
