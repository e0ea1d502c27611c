/*
 * Finds the credentials for outside services at run time and treats a source that fails as one
 * that holds nothing. The settings file is parsed; if it carries a sealed record, its hex and
 * base64 texts are decoded, the cipher opens it, and the inner JSON goes through the same payload
 * reader as the plain form. The parsers return error texts, which read_app_secrets drops. The key
 * lookup tries the environment, then that record, then key files, and stops at the first hit. Two
 * function-local statics keep the record and the chosen key for the life of the process.
 */
#include "store/service_keys.h"

#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "core/result.h"
#include "core/aead.h"
#include "core/files.h"
#include "core/json.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "platform/folders.h"

namespace brivanta::store {

namespace fs = std::filesystem;

namespace {

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Takes two digits per byte in either case, so "4a" gives 4 * 16 + 10 = 74. An odd length or a
// foreign character gives nothing; an empty text gives an empty string, which the size check in
// open_sealed_secrets refuses.
std::optional<std::string> from_hex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::optional<std::string> from_base64(std::string_view text) {
    // Refusing the empty text here also keeps back() and the look at the second-last character
    // within bounds.
    if (text.empty() || text.size() % 4) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(text), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // Eight characters ending in "==" are counted as 6 bytes, of which 4 are data. Left in place,
    // the extra zero bytes would follow the tag and the record would not open.
    size_t padding = text.back() == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    out.resize(static_cast<size_t>(n) - padding);  // EVP_DecodeBlock counts the padding too
    return out;
}

// Null reads as the empty text, the same result as leaving the member out. The error names the key
// but not the value, so no secret reaches a message.
Result<std::string> text_of(const json& v, std::string_view key) {
    if (v.is_null()) return std::string();
    if (!v.is_string()) return fail("app secrets: `" + std::string(key) + "` must be a text");
    return v.get<std::string>();
}

Result<std::vector<std::string>> list_of(const json& v) {
    std::vector<std::string> out;
    if (v.is_null()) return out;
    if (!v.is_array()) return fail("app secrets: `tmdb` must be a list of texts");
    for (const auto& item : v) {
        if (!item.is_string()) return fail("app secrets: `tmdb` must be a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::map<std::string, std::string>> map_of(const json& v) {
    std::map<std::string, std::string> out;
    if (v.is_null()) return out;
    if (!v.is_object()) return fail("app secrets: `extra` must map texts to texts");
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it->is_string()) return fail("app secrets: `extra` must map texts to texts");
        out[it.key()] = it->get<std::string>();
    }
    return out;
}

// The list form goes by position and may be short: two values set tmdb and trakt_client_id and
// leave the rest empty. In the object form order does not matter and unknown keys are skipped
// without an error.
Result<AppSecretPayload> payload_from(const json& v) {
    AppSecretPayload p;
    if (v.is_array()) {
        if (v.size() > 6) return fail("app secrets: more than six values");
        if (v.size() > 0) { BRV_TRY(p.tmdb, list_of(v[0])); }
        if (v.size() > 1) { BRV_TRY(p.trakt_client_id, text_of(v[1], "traktClientId")); }
        if (v.size() > 2) { BRV_TRY(p.trakt_client_secret, text_of(v[2], "traktClientSecret")); }
        if (v.size() > 3) { BRV_TRY(p.simkl_client_id, text_of(v[3], "simklClientId")); }
        if (v.size() > 4) { BRV_TRY(p.simkl_client_secret, text_of(v[4], "simklClientSecret")); }
        if (v.size() > 5) { BRV_TRY(p.extra, map_of(v[5])); }
        return p;
    }
    if (!v.is_object()) return fail("app secrets: expected an object or a list");
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        if (k == "tmdb") { BRV_TRY(p.tmdb, list_of(*it)); }
        else if (k == "traktClientId") { BRV_TRY(p.trakt_client_id, text_of(*it, k)); }
        else if (k == "traktClientSecret") { BRV_TRY(p.trakt_client_secret, text_of(*it, k)); }
        else if (k == "simklClientId") { BRV_TRY(p.simkl_client_id, text_of(*it, k)); }
        else if (k == "simklClientSecret") { BRV_TRY(p.simkl_client_secret, text_of(*it, k)); }
        else if (k == "extra") { BRV_TRY(p.extra, map_of(*it)); }
    }
    return p;
}

std::string_view trim(std::string_view s) { return trim_space(s); }

}  // namespace

Result<AppSecretPayload> parse_app_secrets(std::string_view text) {
    BRV_TRY(json value, parse_json_unique_keys(text));
    // The mere presence of "sealed" picks the sealed form; plain members beside it are not looked
    // at.
    if (value.is_object() && value.contains("sealed")) {
        const json& sealed = value["sealed"];
        // A missing member becomes null here, so the one test for strings below covers both absent
        // and mistyped members.
        const json& key = value.contains("key") ? value["key"] : json();
        const json& nonce = value.contains("nonce") ? value["nonce"] : json();
        if (!sealed.is_string() || !key.is_string() || !nonce.is_string())
            return fail("app secrets: the sealed form needs the texts sealed, key and nonce");
        auto raw = from_base64(sealed.get<std::string>());
        auto k = from_hex(key.get<std::string>());
        auto n = from_hex(nonce.get<std::string>());
        if (!raw || !k || !n) return fail("app secrets: sealed, key or nonce cannot be read");
        BRV_TRY(std::string plain, open_sealed_secrets(*raw, *k, *n));
        BRV_TRY(json inner, parse_json_unique_keys(plain));
        // The inner record goes straight to the payload reader, so sealing does not nest: a
        // "sealed" member inside would be skipped as an unknown key.
        return payload_from(inner);
    }
    return payload_from(value);
}

Result<std::string> open_sealed_secrets(std::string_view sealed, std::string_view key, std::string_view nonce) {
    // Sizes are checked on the decoded bytes. A sealed record shorter than the tag cannot hold
    // one, while exactly the tag's size stands for an empty plaintext.
    if (key.size() != kAeadKeySize || nonce.size() != kAeadNonceSize || sealed.size() < kAeadTagSize)
        return fail("app secrets: sealed record, key or nonce of the wrong size");
    // The label is authenticated along with the ciphertext, so a record sealed under another label
    // does not open even with the right key and nonce.
    auto plain = aead_open(key, nonce, sealed, kAppSecretsLabel);
    if (!plain)
        return fail(plain.error_kind() == ErrorKind::Tampered ? "app secrets: the sealed record does not open"
                                                   : "app secrets: cipher failure");
    return plain;
}

fs::path app_secrets_path() { return platform::app_config_dir() / "app_secrets.json"; }

AppSecretPayload read_app_secrets() {
    auto text = read_file(app_secrets_path());
    if (!text) return {};
    auto payload = parse_app_secrets(*text);
    return payload ? std::move(*payload) : AppSecretPayload{};
}

const AppSecretPayload& load_app_secrets() {
    // Initialised once, even when several threads arrive together. An empty record from a failed
    // read is kept as well, so a later change to the file shows only after a restart.
    static const AppSecretPayload payload = read_app_secrets();
    return payload;
}

std::vector<std::string> usable_key_lines(std::string_view text) {
    std::vector<std::string> keys;
    size_t start = 0;
    // With a final line break, start ends up equal to the text's size; substr still allows that
    // and gives an empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The mark is stripped before the "#" test, so a comment on the first line of a file saved
        // with U+FEFF is still recognised.
        line = trim(line);
        while (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (!line.empty() && line.front() != '#') keys.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return keys;
}

// count must not be zero, because of the modulo; both callers check for an empty list first. The
// product wraps at 64 bits by design of unsigned arithmetic. For nanos 3 and count 2 it is odd, so
// entry 1 is picked.
size_t clock_pick(size_t count, uint64_t nanos) {
    uint64_t h = nanos * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h % count);
}

uint64_t clock_nanos() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return nanos < 0 ? 1 : static_cast<uint64_t>(nanos);
}

std::optional<std::string> find_tmdb_api_key(const std::function<const AppSecretPayload&()>& secrets) {
    // A value that is not valid UTF-8 is passed over like an unset one, and the search goes on.
    if (const char* env = std::getenv("BRIVANTA_TMDB_API_KEY"); env && is_valid_utf8(env)) {
        std::string_view key = trim(env);
        if (!key.empty()) return std::string(key);
    }
    const AppSecretPayload& record = secrets();
    if (!record.tmdb.empty()) return record.tmdb[clock_pick(record.tmdb.size(), clock_nanos())];

    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> candidates = {cwd / "secrets" / "tmdb.key"};
    // The parent of a root folder is the root itself; the comparison avoids trying the same file
    // twice.
    if (cwd.has_parent_path() && cwd.parent_path() != cwd) candidates.push_back(cwd.parent_path() / "secrets" / "tmdb.key");
    for (const auto& file : candidates) {
        auto text = read_file(file);
        if (!text || !is_valid_utf8(*text)) continue;
        auto keys = usable_key_lines(*text);
        // A file with nothing but comments and blank lines does not end the search; the parent
        // folder's file still gets its turn.
        if (keys.empty()) continue;
        return keys[clock_pick(keys.size(), clock_nanos())];
    }
    return std::nullopt;
}

std::optional<std::string> tmdb_api_key() {
    // The pick is made once, so all callers in the process get the same key. Finding none is
    // remembered too.
    static const std::optional<std::string> key = find_tmdb_api_key(load_app_secrets);
    return key;
}

}  // namespace brivanta::store
