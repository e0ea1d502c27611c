// The page files compiled into the program and how a request for one is answered.
// The table is generated at build time by tools/embed_pages (every entry brotli-compressed,
// sorted by key); the window icon PNG is embedded beside it uncompressed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::shell {

struct PageFile {
    std::string_view key;        // path inside the page: "/index.html", "/assets/….js"
    const unsigned char* data;   // brotli stream
    std::size_t size;            // bytes at `data`
    std::size_t original_size;   // bytes after decompression
};

// Defined by the generated page_table.cpp. kPageFiles is sorted by key, keys unique.
extern const PageFile kPageFiles[];
extern const std::size_t kPageFileCount;
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

std::span<const PageFile> page_files();
std::span<const unsigned char> window_icon_png();

struct PageAnswer {
    std::string body;                                    // the file's plain bytes
    std::string content_type;
    std::optional<std::string> content_security_policy;  // set for HTML only
    std::string resolved_key;                            // the table key that was answered
};

// Exact, case-sensitive lookup. `table` must be sorted by key (as the generator emits it);
// the search is binary. Returns nullptr when no entry has that key.
const PageFile* find_page_file(std::span<const PageFile> table, std::string_view key);

// The response type for a key, from its extension; application/octet-stream when unknown.
std::string_view content_type_for(std::string_view key);

// Decompresses one entry; fails when the stream is damaged or its length is not the
// recorded original size.
Result<std::string> decompress_page_file(const PageFile& file);

// The production security policy with `script_source` (for example "'sha256-…'") added to
// its script-src directive; the policy unchanged when `script_source` is empty. Fails when
// `script_source` is not a single source expression.
Result<std::string> page_security_policy(std::string_view script_source);

// Answers a request path on the app origin: "" or "/" is "/index.html"; query and fragment
// are ignored; the exact key, else the path + "/index.html", else the root document.
// HTML answers carry the security policy with `script_hash_source` in script-src.
Result<PageAnswer> answer_page_request(std::span<const PageFile> table, std::string_view path,
                                       std::string_view script_hash_source);
// The same over the generated table.
Result<PageAnswer> answer_page_request(std::string_view path,
                                       std::string_view script_hash_source);

// "'sha256-<base64 of the SHA-256 of script>'", the CSP source that allows that script;
// empty if the digest cannot be computed.
std::string script_hash_source(std::string_view script);

}  // namespace brivanta::shell
