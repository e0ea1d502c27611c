// Signing fixtures for the update tests with Debian's minisign tool: a throwaway key pair in
// a temporary folder (removed with the object, secret key included), the key setting of its
// public key, and signatures (prehashed, or legacy with `minisign -l`) made on demand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brivanta::testing {

class MinisignSigner {
public:
    MinisignSigner();
    ~MinisignSigner();
    MinisignSigner(const MinisignSigner&) = delete;
    MinisignSigner& operator=(const MinisignSigner&) = delete;

    // Base64 of the whole public-key file, the form of the updater key setting.
    const std::string& key_setting() const { return key_setting_; }

    // The signature text of `bytes`.
    std::string sign(std::string_view bytes, bool legacy, const std::string& trusted_comment = "timestamp:1\tfile:setup");

private:
    std::filesystem::path dir_;
    std::string key_setting_;
    int signed_ = 0;
};

}  // namespace brivanta::testing
