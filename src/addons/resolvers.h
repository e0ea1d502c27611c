// The account's debrid resolver records ("/resolvers" on the account base): the provider
// table and its name normalisation, the record as written and as read, the three cloud calls
// (list, save, delete), the resolvers-screen row with its masked key hint, and the upsert.
//
// Debrid resolution reads the records through `list_resolvers` + `read_resolver_record` and
// stores a renewed PikPak credential through `resolver_record_body` + `save_resolver`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

// ---- providers ------------------------------------------------------------------------------

struct ResolverProvider {
    std::string_view id;     // "realdebrid", …
    std::string_view label;  // "Real-Debrid", …
};

// The nine providers in table order: realdebrid, alldebrid, premiumize, torbox, debridlink,
// easydebrid, offcloud, debrider, pikpak.
const std::vector<ResolverProvider>& resolver_providers();
// The table as the page gets it: [{"id", "label"}, …].
ordered_json resolver_providers_json();

// Trimmed, ASCII-lower-cased, blanks, "-" and "_" removed; the aliases "rd", "ad", "pm",
// "debridlinkcom" and the nine ids map to an id; else "Unsupported resolver '{compact}'".
Result<std::string> normalize_resolver_provider(std::string_view name);

// The trimmed key, or "API key is empty", "API key must not be a URL", "API key looks too short".
Result<std::string> check_resolver_key_text(std::string_view text);

// ---- records --------------------------------------------------------------------------------

// One listed record as the readers see it (other keys are ignored; a non-object has no keys).
struct ResolverRecord {
    std::optional<int64_t> id;        // a JSON integer that fits; else none
    std::optional<std::string> name;  // a text
    std::optional<std::string> api_key;  // a text under "api_key"
    bool is_active = false;           // only the boolean true
    bool add_to_cloud = true;         // only the boolean false turns it off
};
ResolverRecord read_resolver_record(const json& row);

// The written form {active, add_to_cloud, apiKey, credential, id (only when >= 1), is_active,
// name}, keys in sorted order.
json resolver_record_body(const std::string& provider, const std::string& credential, bool active,
                          bool add_to_cloud, std::optional<int64_t> id);

// The cloud calls, one request each, no retry of their own.
Result<std::vector<json>> list_resolvers(const cloud::CloudClient& cloud, const std::string& token);
// The envelope's "data" (null when absent).
Result<json> save_resolver(const cloud::CloudClient& cloud, const std::string& token, const json& record);
// A 2xx answer that is not an envelope counts as success.
Status delete_resolver(const cloud::CloudClient& cloud, const std::string& token, int64_t id);

// ---- rows -----------------------------------------------------------------------------------

struct ResolverRowDto {
    int64_t id = 0;
    std::string name;
    bool is_active = false;
    bool add_to_cloud = true;
    std::optional<std::string> key_hint;
};
ordered_json to_json(const ResolverRowDto& row);

// "••••" and the key's last four characters for a key of more than four, "••••" alone for one
// to four, none for an empty or absent key.
std::optional<std::string> resolver_key_hint(const std::optional<std::string>& key);
ResolverRowDto resolver_row(const json& record);

// Active rows first, then by ASCII-lower-cased name; stable.
void sort_resolver_rows(std::vector<ResolverRowDto>& rows);

// ---- commands' work -------------------------------------------------------------------------

// The account's rows, sorted, under the one-retry rule.
Result<std::vector<ResolverRowDto>> resolvers_list(const cloud::CloudClient& cloud);
// "Invalid resolver id" below 1; else the delete under the one-retry rule.
Status resolvers_delete(const cloud::CloudClient& cloud, int64_t id);

struct ResolverUpsertRequest {
    std::optional<int64_t> id;
    std::string name;
    std::optional<std::string> credential;
    bool active = true;
    bool add_to_cloud = true;
    bool skip_validate = false;
};
// Creates or changes one record (the key tried against its provider first unless skipped;
// PikPak's credential exchanged for a refresh token) and answers its row.
Result<ResolverRowDto> resolvers_upsert(const cloud::CloudClient& cloud, const ResolverUpsertRequest& request);

}  // namespace brivanta::addons
