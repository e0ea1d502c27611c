/*
 * Converts between bytes and text by packing each group, three bytes or four characters, into the
 * low 24 bits of an integer and cutting it up again. Encoding indexes the alphabet; decoding uses
 * a reverse table built from it at compile time.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace brivanta {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each byte, or -1 for a byte outside the alphabet.
constexpr std::array<int8_t, 256> decoding_table() {
    std::array<int8_t, 256> table{};
    // Zero is the value of 'A', so bytes outside the alphabet need a mark of their own.
    for (auto& v : table) v = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecoding = decoding_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, cut into 19, 22, 5 and 46: "TWFu". The casts keep bytes from 0x80 up
        // from being sign-extended over their neighbours.
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero: "M" alone gives 19 and 16, then padding, so "TQ==".
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Empty text passes and gives an empty result, not none.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        size_t pad = 0;
        // "=" is outside the table, so one in an earlier group, or before another character as in
        // "AB=C", is refused below.
        if (last) {
            if (text[i + 3] == '=') ++pad;
            if (pad && text[i + 2] == '=') ++pad;
        }
        uint32_t n = 0;
        for (size_t k = 0; k < 4; ++k) {
            int v = k < 4 - pad ? kDecoding[static_cast<unsigned char>(text[i + k])] : 0;
            if (v < 0) return std::nullopt;
            n = n << 6 | static_cast<uint32_t>(v);
        }
        // Padding leaves bits of the last character unused; they must be zero.
        if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF))) return std::nullopt;
        out.push_back(static_cast<char>(n >> 16));
        if (pad < 2) out.push_back(static_cast<char>(n >> 8 & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

}  // namespace brivanta
