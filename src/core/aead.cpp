/*
 * Encrypts and authenticates byte strings through OpenSSL's EVP interface, and reverses it. Both
 * directions keep one order of steps: sizes checked, key and nonce set, associated data fed, text
 * fed, then the tag taken or compared. Each call has its own context, freed on every way out, so
 * calls share no state. The caller supplies the nonce and must not use one twice under the same
 * key, as GCM then loses its protection.
 */
#include "core/aead.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace brivanta {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// OpenSSL gets bare pointers and reads as many bytes as the cipher needs, so a shorter key or
// nonce would be read past its end.
bool sizes_fit(std::string_view key, std::string_view nonce) {
    return key.size() == kAeadKeySize && nonce.size() == kAeadNonceSize;
}

}  // namespace

Result<std::string> aead_seal(std::string_view key, std::string_view nonce, std::string_view plain,
                              std::string_view associated) {
    if (!sizes_fit(key, nonce)) return fail(std::string(kAeadCipherFailure));
    std::string sealed(plain.size() + kAeadTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // The update without an output buffer feeds the associated data, which enters the tag but is
    // not encrypted; it has to come before the text.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(associated), static_cast<int>(associated.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &len, bytes_of(plain), static_cast<int>(plain.size())) != 1)
        return fail(std::string(kAeadCipherFailure));
    const int total = len;
    // The tag exists only after this final step. GCM does not pad, so the tag goes right behind
    // the text: 100 plain bytes give 116.
    if (EVP_EncryptFinal_ex(ctx.get(), out + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kAeadTagSize), out + plain.size()) != 1)
        return fail(std::string(kAeadCipherFailure));
    return sealed;
}

Result<std::string> aead_open(std::string_view key, std::string_view nonce, std::string_view sealed,
                              std::string_view associated) {
    if (!sizes_fit(key, nonce) || sealed.size() < kAeadTagSize) return fail(std::string(kAeadCipherFailure));
    const size_t body = sealed.size() - kAeadTagSize;
    std::string plain(body, '\0');
    // The control call takes a pointer to writable bytes, so the tag is copied out of the view.
    std::string tag(sealed.substr(body));
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(associated), static_cast<int>(associated.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len, bytes_of(sealed), static_cast<int>(body)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAeadTagSize), tag.data()) != 1)
        return fail(std::string(kAeadCipherFailure));
    // The tag is checked here (in constant time); on a mismatch nothing deciphered is kept.
    if (EVP_DecryptFinal_ex(ctx.get(), out + len, &len) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail(ErrorKind::Tampered, std::string(kAeadMismatch));
    }
    return plain;
}

}  // namespace brivanta
