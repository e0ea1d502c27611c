// The routines every cloud request is built and judged with: the authorised header set
// (`cloud_headers`), the envelope check in its shared forms (`expect_cloud_success`,
// `read_cloud_json`, `read_cloud_data`) with its texts, the quoting of bodies in error texts (cut at a character
// boundary, token values masked), and the authorisation-failure test.
//
// Texts of the envelope check, in this order:
//   status outside 200-299  "HTTP {code reason}: {body cut to 300 bytes}"
//   not an envelope          "Bad envelope: {reader's fault}; body={body cut to 200 bytes}"
//   success false            the envelope's message, or "Cloud request failed"
//   data needed, none        "Cloud response missing data"
// Every quoted body has the values of its secret keys ("access_token", "refresh_token",
// "token", "password", "pin", "api_key", …) replaced by "•••" first, so no token, password or
// key reaches an error text.
//
// The texts built here from a cloud answer are noted as the service's own refusals on the
// calling thread (see `CloudRefusalScope`): the one-retry rule renews the session only for an
// authorisation failure the cloud service itself gave, never for a peer's text. Other modules
// that build their own texts from a cloud answer use `cloud_status_error` and
// `cloud_refusal_text` so theirs count too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/client.h"
#include "cloud/envelope.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::cloud {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kHeaderValueError = "failed to parse header value";
inline constexpr std::string_view kCloudRequestFailed = "Cloud request failed";
inline constexpr std::string_view kMissingData = "Cloud response missing data";
inline constexpr size_t kStatusBodyBudget = 300;
inline constexpr size_t kEnvelopeBodyBudget = 200;

// Authorization "Bearer {token}" (a token that already begins with "Bearer " is used as it is),
// Content-Type "application/json" and, with `with_version`, Version "128". Fails with
// "failed to parse header value" when the value holds a control byte (below 32 but tab, or 127).
Result<Headers> cloud_headers(const std::string& token, bool with_version);

// A header value may hold tab and every byte from 32 up except 127.
bool is_valid_header_value(std::string_view value);

// The whole text when it fits `budget` bytes, else its longest prefix of whole characters
// within the budget followed by "…".
std::string truncate_with_ellipsis(std::string_view text, size_t budget);

// The body with the value of every secret key replaced by "•••" (texts, numbers, and a text
// cut off by the end of the body alike). Works on any text, JSON or not.
std::string mask_secret_values(std::string_view body);

// The body as text, invalid UTF-8 replaced by U+FFFD.
std::string response_text(const net::HttpResponse& response);

// "HTTP {code reason}: {masked body cut to budget}", noted as a cloud refusal.
std::string cloud_status_error(long status, std::string_view body_text, size_t budget = kStatusBodyBudget);
// The same text as an error of its kind: CloudAuth for a refusal of the token, else HttpStatus.
Error cloud_status_failure(long status, std::string_view body_text, size_t budget = kStatusBodyBudget);
// The envelope's message, or `fallback` when it is empty, noted as a cloud refusal.
std::string cloud_refusal_text(const Envelope& envelope, std::string_view fallback);
// "Bad envelope: {fault}; body={masked body cut to budget}".
std::string bad_envelope_text(std::string_view fault, std::string_view body_text,
                              size_t budget = kEnvelopeBodyBudget);

// The untyped check: success true is enough, data is ignored.
Status expect_cloud_success(const net::HttpResponse& response);
// The untyped check handing back the data as it is (none when absent or null).
Result<std::optional<json>> read_cloud_json(const net::HttpResponse& response);

// The typed check: data read as the record of `shape` by `read`; no data is a fault.
template <typename T>
Result<T> read_cloud_data(const net::HttpResponse& response, const RecordShape& shape,
                          Result<T> (*read)(const RecordView&));

// The body limit of an answer sent through `send_cloud`, and what its sentence calls it
// ("Cloud answer is larger than 16 MB"); the cloud's largest lists (histories, libraries,
// playlists) fit many times over.
struct AnswerLimit {
    size_t bytes = size_t{16} << 20;
    std::string_view what = "Cloud answer";  // a literal
};

// Sends one request through the shared client; a transport failure answers its error text.
Result<net::HttpResponse> send_cloud(const CloudClient& cloud, std::string method, std::string url,
                                     Headers headers, std::string body = {}, AnswerLimit limit = {});

// GET `url` with `cloud_headers(token, with_version)`: the envelope's data when the answer is
// 2xx, an envelope, success true and data present. Texts: the URL's or the client's,
// "HTTP {code reason}: {body}", "Bad envelope: {fault}" (no body quoted), the message or
// "Cloud request failed", "Cloud response missing data".
Result<json> get_cloud_data(const CloudClient& cloud, const std::string& token, const Result<std::string>& url,
                            bool with_version);

// Whether a refusal read from the cloud service refuses the access token (`ErrorKind::CloudAuth`):
// its status 401, or a 4xx or a 2xx envelope with success false (status 0 here) whose text,
// ASCII lower-cased, holds "invalid access token", "unauthorized", "invalid token" or "token
// expired". A 5xx is a server fault whatever its body says, never a refusal of the token.
bool is_token_refusal(long status, std::string_view text);

// While one is open on a thread, the cloud service's refusals of the access token read on
// that thread are collected in it, so that an error passed on as text is still known by its
// kind. Scopes nest; each sees only its own texts.
class CloudRefusalScope {
public:
    CloudRefusalScope();
    ~CloudRefusalScope();
    CloudRefusalScope(const CloudRefusalScope&) = delete;
    CloudRefusalScope& operator=(const CloudRefusalScope&) = delete;

    // True when `error` is of the kind CloudAuth, or holds a refusal of the token that a cloud
    // answer of this scope gave.
    bool is_cloud_auth_failure(const Error& error) const;

private:
    friend void note_cloud_refusal(long status, std::string_view text);
    std::vector<std::string> texts_;
    CloudRefusalScope* previous_;
};

// Notes `text`, a refusal read from the cloud service with `status` (0 for an envelope with
// success false), in the innermost open scope when it refuses the access token.
void note_cloud_refusal(long status, std::string_view text);

namespace detail {
// The steps of the envelope check shared by both forms; `read` is handed the data record.
Status check_cloud_answer(const net::HttpResponse& response, const RecordShape* shape, const DataReader* read,
                          bool need_data);
}  // namespace detail

template <typename T>
Result<T> read_cloud_data(const net::HttpResponse& response, const RecordShape& shape,
                          Result<T> (*read)(const RecordView&)) {
    std::optional<T> record;
    DataReader reader = [&](const RecordView& view) -> Status {
        auto value = read(view);
        if (!value) return fail(value.error());
        record = std::move(*value);
        return {};
    };
    auto checked = detail::check_cloud_answer(response, &shape, &reader, true);
    if (!checked) return fail(checked.error());
    return std::move(*record);
}

}  // namespace brivanta::cloud
