#include "cloud/request.h"

#include <array>

#include "core/result.h"
#include "core/identity.h"
#include "core/text.h"
#include "net/http_status.h"

namespace brivanta::cloud {

namespace {

constexpr std::string_view kMask = "•••";
// Keys whose values are secrets: the tokens of token replies, and passwords, PINs and API keys
// that a refusal may echo back.
constexpr std::array<std::string_view, 14> kSecretKeys = {
    "access_token", "refresh_token", "token",   "id_token", "pin_token",     "accessToken", "refreshToken",
    "idToken",      "password",      "pin",     "api_key",  "apiKey",        "client_secret", "clientSecret"};

bool is_secret_key(std::string_view key) {
    for (auto k : kSecretKeys)
        if (k == key) return true;
    return false;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string literal that starts at `open` (the index just past its closing quote,
// or the end of the text when it is cut off).
size_t string_end(std::string_view s, size_t open) {
    size_t i = open + 1;
    while (i < s.size()) {
        if (s[i] == '\\')
            i += 2;
        else if (s[i] == '"')
            return i + 1;
        else
            ++i;
    }
    return s.size();
}

thread_local CloudRefusalScope* current_scope = nullptr;

}  // namespace

Result<Headers> cloud_headers(const std::string& token, bool with_version) {
    std::string value = token.rfind("Bearer ", 0) == 0 ? token : "Bearer " + token;
    if (!is_valid_header_value(value)) return fail(std::string(kHeaderValueError));
    Headers headers;
    headers.emplace_back("Authorization", std::move(value));
    headers.emplace_back("Content-Type", "application/json");
    if (with_version) headers.emplace_back("Version", std::to_string(brivanta::kBuildNumber));
    return headers;
}

bool is_valid_header_value(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 32 && c != '\t') || c == 127) return false;
    return true;
}

std::string truncate_with_ellipsis(std::string_view text, size_t budget) { return cut_text(text, budget); }

std::string mask_secret_values(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '"') {
            out += s[i++];
            continue;
        }
        size_t end = string_end(s, i);
        std::string_view literal = s.substr(i, end - i);
        out += literal;
        i = end;
        if (literal.size() < 2 || literal.back() != '"' || !is_secret_key(literal.substr(1, literal.size() - 2)))
            continue;
        // A secret key: copy the blanks and the colon, then mask the value.
        size_t j = i;
        while (j < s.size() && is_json_space(s[j])) ++j;
        if (j >= s.size() || s[j] != ':') continue;
        ++j;
        while (j < s.size() && is_json_space(s[j])) ++j;
        out += s.substr(i, j - i);
        i = j;
        if (i >= s.size()) break;
        if (s[i] == '"') {
            size_t value_end = string_end(s, i);
            bool closed = value_end > i + 1 && s[value_end - 1] == '"' && value_end - i >= 2;
            out += '"';
            out += kMask;
            if (closed) out += '"';
            i = value_end;
        } else if (s[i] != '{' && s[i] != '[') {
            size_t value_end = i;
            while (value_end < s.size() && s[value_end] != ',' && s[value_end] != '}' && s[value_end] != ']' &&
                   !is_json_space(s[value_end]))
                ++value_end;
            out += kMask;
            i = value_end;
        }
    }
    return out;
}

std::string response_text(const net::HttpResponse& response) { return to_valid_utf8(response.body); }

std::string cloud_status_error(long status, std::string_view body_text, size_t budget) {
    std::string text = "HTTP " + net::http_status_text(status) + ": " +
                       truncate_with_ellipsis(mask_secret_values(body_text), budget);
    note_cloud_refusal(status, text);
    return text;
}

Error cloud_status_failure(long status, std::string_view body_text, size_t budget) {
    std::string text = cloud_status_error(status, body_text, budget);
    return fail(is_token_refusal(status, body_text) ? ErrorKind::CloudAuth : ErrorKind::HttpStatus, std::move(text),
                status);
}

std::string cloud_refusal_text(const Envelope& envelope, std::string_view fallback) {
    std::string text = envelope.message.empty() ? std::string(fallback) : envelope.message;
    note_cloud_refusal(0, text);
    return text;
}

std::string bad_envelope_text(std::string_view fault, std::string_view body_text, size_t budget) {
    return "Bad envelope: " + std::string(fault) + "; body=" +
           truncate_with_ellipsis(mask_secret_values(body_text), budget);
}

namespace {

// The steps of the envelope check up to "success": status, envelope (typed when `shape` is
// given), success flag.
Result<Envelope> checked_envelope(const net::HttpResponse& response, const RecordShape* shape,
                                  const DataReader* read) {
    std::string body = response_text(response);
    if (response.status < 200 || response.status > 299) return cloud_status_failure(response.status, body);
    auto envelope = shape ? parse_envelope(body, *shape, *read) : parse_envelope(body);
    if (!envelope) return fail(bad_envelope_text(envelope.error(), body));
    if (!envelope->success) return fail(cloud_refusal_text(*envelope, kCloudRequestFailed));
    return envelope;
}

}  // namespace

namespace detail {

Status check_cloud_answer(const net::HttpResponse& response, const RecordShape* shape, const DataReader* read,
                          bool need_data) {
    BRV_TRY(Envelope envelope, checked_envelope(response, shape, read));
    if (need_data && !envelope.data) return fail(std::string(kMissingData));
    return {};
}

}  // namespace detail

Status expect_cloud_success(const net::HttpResponse& response) {
    return detail::check_cloud_answer(response, nullptr, nullptr, false);
}

Result<std::optional<json>> read_cloud_json(const net::HttpResponse& response) {
    BRV_TRY(Envelope envelope, checked_envelope(response, nullptr, nullptr));
    return std::move(envelope.data);
}

Result<json> get_cloud_data(const CloudClient& cloud, const std::string& token, const Result<std::string>& url,
                            bool with_version) {
    if (!url) return fail(url.error());
    BRV_TRY(Headers headers, cloud_headers(token, with_version));
    BRV_TRY(net::HttpResponse response, send_cloud(cloud, "GET", *url, std::move(headers)));
    std::string text = response_text(response);
    if (response.status < 200 || response.status > 299) return cloud_status_failure(response.status, text);
    auto envelope = parse_envelope(text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud_refusal_text(*envelope, kCloudRequestFailed));
    if (!envelope->data) return fail(std::string(kMissingData));
    return std::move(*envelope->data);
}

Result<net::HttpResponse> send_cloud(const CloudClient& cloud, std::string method, std::string url, Headers headers,
                                     std::string body, AnswerLimit limit) {
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.max_body_bytes = limit.bytes;
    request.body_name = std::string(limit.what);
    return cloud.http->send(request);
}

bool is_token_refusal(long status, std::string_view text) {
    if (status == 401) return true;
    if (status != 0 && (status < 400 || status > 499)) return false;
    std::string lower = ascii_lower(text);
    for (std::string_view word : {"invalid access token", "unauthorized", "invalid token", "token expired"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

CloudRefusalScope::CloudRefusalScope() : previous_(current_scope) { current_scope = this; }

CloudRefusalScope::~CloudRefusalScope() { current_scope = previous_; }

bool CloudRefusalScope::is_cloud_auth_failure(const Error& error) const {
    if (error.kind == ErrorKind::CloudAuth) return true;
    for (const auto& text : texts_)
        if (error.text.find(text) != std::string::npos) return true;
    return false;
}

void note_cloud_refusal(long status, std::string_view text) {
    if (current_scope && is_token_refusal(status, text)) current_scope->texts_.emplace_back(text);
}

}  // namespace brivanta::cloud
