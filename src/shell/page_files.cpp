/*
 * Turns a request path into a complete answer from a sorted table of brotli-compressed files. The
 * path is normalised to a key and looked up with two fallbacks, the entry found is decompressed,
 * and its key decides the content type. HTML also gets the production policy, extended by the
 * caller's script source, which script_hash_source can produce. No mutable state is shared, and a
 * failure in any step is returned instead of a partial answer.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "shell/config.h"

namespace brivanta::shell {

namespace {

constexpr std::string_view kRootDocument = "/index.html";

// `lower` must already be lower-case. Only ASCII letters are folded, so the result does not depend
// on the locale.
bool equals_lower(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// A CSP source expression is one token: no whitespace, no directive or policy separator.
bool is_single_source(std::string_view source) {
    // An empty source would pass this test; page_security_policy returns before calling it in that
    // case.
    return std::none_of(source.begin(), source.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u >= 0x7f || c == ';' || c == ',';
    });
}

}  // namespace

std::span<const PageFile> page_files() { return {kPageFiles, kPageFileCount}; }

std::span<const unsigned char> window_icon_png() { return {kWindowIconPng, kWindowIconPngSize}; }

const PageFile* find_page_file(std::span<const PageFile> table, std::string_view key) {
    // The search gives the first key not less than `key`, which may be a different one or the end,
    // so both are checked. The pointer returned points into `table`.
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const PageFile& file, std::string_view k) { return file.key < k; });
    if (it == table.end() || it->key != key) return nullptr;
    return &*it;
}

// For "/assets/app.JS" the name is "app.JS" and the extension "JS", which matches "js". In a key
// without a slash, rfind gives npos and adding 1 wraps to 0, so the whole key is the name.
std::string_view content_type_for(std::string_view key) {
    // The extension belongs to the last path segment only ("/a.b/LICENSE" has none).
    std::string_view name = key.substr(key.rfind('/') + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string_view ext = name.substr(dot + 1);

    struct Type {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr std::array<Type, 19> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"xml", "application/xml"},
        {"txt", "text/plain"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
    }};
    for (const Type& t : kTypes) {
        if (equals_lower(ext, t.ext)) return t.type;
    }
    return "application/octet-stream";
}

Result<std::string> decompress_page_file(const PageFile& file) {
    std::string body;
    try {
        // The whole output is allocated up front from the recorded size, so a single decoder call
        // is enough and it cannot write past the buffer. A size the string cannot hold throws,
        // which becomes a failure here.
        body.resize(file.original_size);
    } catch (const std::exception&) {
        return fail("page file " + std::string(file.key) + ": recorded size is too large");
    }

    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return fail("page file " + std::string(file.key) + ": no memory for the decoder");

    // An entry without data is given as zero input; the decoder then asks for more and the entry
    // is refused below.
    size_t available_in = file.data ? file.size : 0;
    const uint8_t* next_in = file.data;
    size_t available_out = body.size();
    auto* next_out = reinterpret_cast<uint8_t*>(body.data());
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);

    // The stream must end exactly: all input used, the recorded number of bytes produced.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) {
        // A truncated stream or one with more output than recorded is no decoder error: it stops
        // wanting input or space, and gets the length text.
        std::string why = result == BROTLI_DECODER_RESULT_ERROR
                              ? BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))
                              : "length differs from the recorded size";
        return fail("page file " + std::string(file.key) + " cannot be decompressed: " + why);
    }
    return body;
}

Result<std::string> page_security_policy(std::string_view script_source) {
    std::string policy(shell::kProductionPolicy);
    if (script_source.empty()) return policy;
    if (!is_single_source(script_source)) return fail("not a single CSP source expression");

    // Find the script-src directive: at the start or after "; ", and followed by a space,
    // ';' or the end, so "script-src-elem" is not taken for it.
    constexpr std::string_view kName = "script-src";
    // In "script-src-elem 'self'; script-src 'self'; img-src *" the first match fails the `ends`
    // test and the search goes on from the next character. The second is taken, and adding
    // 'sha256-x' gives "script-src 'self' 'sha256-x'; img-src *".
    for (std::size_t pos = policy.find(kName); pos != std::string::npos;
         pos = policy.find(kName, pos + 1)) {
        bool starts = pos == 0 || (pos >= 2 && policy.compare(pos - 2, 2, "; ") == 0);
        std::size_t after = pos + kName.size();
        bool ends = after == policy.size() || policy[after] == ' ' || policy[after] == ';';
        if (!starts || !ends) continue;
        std::size_t end = policy.find(';', after);
        if (end == std::string::npos) end = policy.size();
        policy.insert(end, " " + std::string(script_source));
        return policy;
    }
    return fail("the production policy has no script-src directive");
}

Result<PageAnswer> answer_page_request(std::span<const PageFile> table, std::string_view path,
                                       std::string_view script_source) {
    // Without "?" or "#" the find gives npos and the whole path stays.
    path = path.substr(0, path.find_first_of("?#"));

    std::string key;
    if (path.empty() || path == "/") {
        key = kRootDocument;
    } else {
        if (path.front() != '/') key = "/";
        key += path;
    }

    // "/docs" is tried as "/docs", then "/docs/index.html", then "/index.html". An unknown path,
    // even one ending in ".js", is thus answered with the root document and not with a failure.
    const PageFile* file = find_page_file(table, key);
    if (!file) {
        std::string index = key;
        if (index.back() != '/') index += '/';
        index += "index.html";
        file = find_page_file(table, index);
    }
    if (!file) file = find_page_file(table, kRootDocument);
    if (!file) return fail("the page files have no " + std::string(kRootDocument));

    auto body = decompress_page_file(*file);
    if (!body) return body.failure();

    PageAnswer answer;
    answer.body = std::move(body.value());
    // The type comes from the key found, not the path asked for, so a fallback to the root
    // document is sent as HTML and carries the policy.
    answer.content_type = std::string(content_type_for(file->key));
    answer.resolved_key = std::string(file->key);
    if (answer.content_type == "text/html") {
        auto policy = page_security_policy(script_source);
        // HTML is never answered without its policy: if that cannot be built, the whole request
        // fails.
        if (!policy) return policy.failure();
        answer.content_security_policy = std::move(policy.value());
    }
    return answer;
}

Result<PageAnswer> answer_page_request(std::string_view path, std::string_view script_source) {
    return answer_page_request(page_files(), path, script_source);
}

// The digest covers the exact bytes, so `script` must be the very text the page runs; one changed
// space gives another source.
std::string script_hash_source(std::string_view script) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    // Without a digest there is no source to add; the policy then stays as strict as it is.
    if (EVP_Digest(script.data(), script.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
        return {};
    }

    // Base64 of 32 bytes is 44 characters; EVP_EncodeBlock adds a terminating NUL.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
    // The encoded length leaves out the NUL. The single quotes are part of the CSP syntax for a
    // hash source.
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), encoded_size) + "'";
}

}  // namespace brivanta::shell
