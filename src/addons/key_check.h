// The check of one debrid key against its provider: one read-only account request (PikPak: a
// sign-in) answering whether the key is good and whose account it opens. Keys never appear
// in an answer's texts: every occurrence, as typed and percent-encoded, becomes "••••" before
// a text is cut. A key that a header would carry is refused when it holds a control byte.
//
// The PikPak sign-in belongs to debrid resolution, which registers it here at start
// (`set_pikpak_auth`); until then a PikPak check answers "PikPak sign-in is not available".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::addons {

struct ResolverValidateResult {
    bool ok = false;
    std::string provider;
    std::optional<std::string> username;
    std::optional<std::string> detail;
    std::optional<std::string> error;
};
ordered_json to_json(const ResolverValidateResult& result);

// What a PikPak sign-in gives the resolver screens.
struct PikPakTokens {
    std::string refresh_token;
    std::optional<std::string> user_id;
};

// The PikPak services of debrid resolution: the sign-in with a credential (e-mail:password
// or a refresh token), and the taking of a refresh token remembered for one exact credential.
struct PikPakAuth {
    std::function<Result<PikPakTokens>(const net::HttpClient&, const std::string& credential)> sign_in;
    std::function<std::optional<std::string>(const std::string& credential)> take_refresh_token;
};
void set_pikpak_auth(PikPakAuth auth);
PikPakAuth pikpak_auth();

inline constexpr std::string_view kKeyMask = "••••";

// The text unchanged when it fits `limit` bytes, else its longest prefix of whole characters
// within the limit and "…".
std::string clip_resolver_text(std::string_view text, size_t limit);

// `text` with every occurrence of `key`, as typed and percent-encoded, replaced by "••••".
std::string mask_key(std::string_view text, std::string_view key);

// One check; never fails: every problem is an answer with `ok` false.
ResolverValidateResult check_resolver_key(const net::HttpClient& http, const std::string& provider,
                                          const std::string& key);

// The command's work: the provider and key texts checked first (their refusals fail), then the
// check's answer.
Result<ResolverValidateResult> resolvers_validate(const net::HttpClient& http, std::string_view name,
                                                  std::string_view credential);

}  // namespace brivanta::addons
