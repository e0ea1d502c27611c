/*
 * Builds the JSON texts that answer one bridge call. Values and errors are wrapped as JSON objects
 * and dumped, while an answer that is already JSON text is spliced between literal pieces without
 * being parsed. For such text a shortened SHA-256 digest is computed first and compared with the
 * tag the caller holds, which decides between a short "kept" reply and the whole text.
 */
#include "shell/answer_envelope.h"

#include <openssl/evp.h>

namespace brivanta::shell {

namespace {

constexpr size_t kTagLength = 32;  // 128 bits of the SHA-256 digest, in hex

}  // namespace

std::string answer_envelope(const ordered_json& value) {
    ordered_json wrapped;
    wrapped["ok"] = value;
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw and the
    // call would get no envelope.
    return wrapped.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string rejection_envelope(std::string_view text) {
    ordered_json wrapped;
    wrapped["err"] = std::string(text);
    return wrapped.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Keeps the first 16 digest bytes as 32 lowercase hex digits and returns an empty string when the
// digest fails. Empty text has a digest too, so its tag is not empty.
std::string answer_tag(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    // EVP_Digest returns 1 on success. The size test guarantees that the loop below reads only
    // bytes the digest wrote.
    if (EVP_Digest(text.data(), text.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1 ||
        digest_size * 2 < kTagLength)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag;
    tag.reserve(kTagLength);
    // Each byte adds two digits, high half first: 0x3f becomes "3" then "f". The length stops the
    // loop, which works because kTagLength is even.
    for (size_t i = 0; tag.size() < kTagLength; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 0xf];
    }
    return tag;
}

// Accepts exactly the shape answer_tag produces, so uppercase hex and the empty string are
// refused.
bool plausible_answer_tag(std::string_view tag) {
    if (tag.size() != kTagLength) return false;
    for (char c : tag)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string text_answer_envelope(std::string text, std::string_view held_tag) {
    const std::string tag = answer_tag(text);
    // A tag that could not be made is never "kept": the answer goes whole, untagged.
    if (!tag.empty() && tag == held_tag) {
        // Swapping with a temporary releases the buffer at once, where clear() may keep its
        // capacity.
        std::string().swap(text);
        return R"({"kept":")" + tag + "\"}";
    }
    static constexpr std::string_view kOpen = R"({"ok":)";
    static constexpr std::string_view kTag = R"(,"tag":")";
    std::string wrapped;
    // The final 2 covers the tag's closing quote and the brace. For the text [1] with a tag that
    // is 6 + 3 + 8 + 32 + 2 = 51 characters, so the appends never reallocate.
    wrapped.reserve(kOpen.size() + text.size() + kTag.size() + tag.size() + 2);
    wrapped += kOpen;
    // Copied in unescaped, so text that is not one complete JSON value would break the whole
    // envelope. The tag needs no escaping either, being hex digits.
    wrapped += text;
    std::string().swap(text);
    if (!tag.empty()) {
        wrapped += kTag;
        wrapped += tag;
        wrapped += '"';
    }
    wrapped += '}';
    return wrapped;
}

}  // namespace brivanta::shell
