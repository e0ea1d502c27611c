#include "platform/protect.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/aead.h"
#include "core/files.h"
#include "platform/folders.h"

namespace brivanta::platform {
namespace fs = std::filesystem;

namespace {

constexpr size_t kKeySize = kAeadKeySize;
constexpr size_t kNonceSize = kAeadNonceSize;
constexpr size_t kTagSize = kAeadTagSize;

// The key in memory; wiped when it goes out of scope.
struct Key {
    std::string bytes;
    ~Key() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

bool keyfile_only() {
    const char* v = std::getenv("BRIVANTA_PROTECT_KEYFILE_ONLY");
    if (v && *v && std::strcmp(v, "0") != 0) return true;
    // Without a session bus libsecret would try to start one; the key file serves instead.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return !bus || !*bus;
}

fs::path key_file_path() { return app_config_dir() / "protect" / "master.key"; }

// ---- Secret Service ----------------------------------------------------------------------

const SecretSchema* key_schema() {
    static const SecretSchema schema = {
        "com.brivanta.app.ProtectionKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Decodes a base64 key of exactly kKeySize bytes.
std::optional<std::string> base64_key(std::string_view text) {
    if (text.size() != 4 * ((kKeySize + 2) / 3)) return std::nullopt;
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < static_cast<int>(kKeySize)) return std::nullopt;
    out.resize(kKeySize);  // EVP_DecodeBlock counts the padding bytes too
    return out;
}

// The three calls of libsecret this module makes. The library is opened when the key is first
// asked for, not linked: linked, it and the libraries it pulls in would be bound at every
// start, before the window opens, also when the key file serves.
struct SecretCalls {
    gchar* (*lookup_sync)(const SecretSchema*, GCancellable*, GError**, ...) = nullptr;
    gboolean (*store_sync)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*,
                           GError**, ...) = nullptr;
    void (*free_password)(gchar*) = nullptr;
};

// The calls, or none when the library is missing.
const SecretCalls* secret_calls() {
    static const std::optional<SecretCalls> calls = []() -> std::optional<SecretCalls> {
        void* library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return std::nullopt;
        SecretCalls c;
        c.lookup_sync = reinterpret_cast<decltype(c.lookup_sync)>(::dlsym(library, "secret_password_lookup_sync"));
        c.store_sync = reinterpret_cast<decltype(c.store_sync)>(::dlsym(library, "secret_password_store_sync"));
        c.free_password = reinterpret_cast<decltype(c.free_password)>(::dlsym(library, "secret_password_free"));
        if (!c.lookup_sync || !c.store_sync || !c.free_password) return std::nullopt;
        return c;  // the library stays loaded for the process
    }();
    return calls ? &*calls : nullptr;
}

// The key held by the Secret Service, created there when missing; none when no service
// answers or it refuses to store one. Cached for the process once found.
std::optional<std::string> secret_service_key(bool create) {
    static std::optional<std::string> cached;
    if (cached) return cached;
    const SecretCalls* secret = secret_calls();
    if (!secret) return std::nullopt;
    GError* error = nullptr;
    gchar* found = secret->lookup_sync(key_schema(), nullptr, &error, "purpose", "master-key", nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (found) {
        auto key = base64_key(found);
        secret->free_password(found);
        if (key) cached = std::move(key);
        return cached;
    }
    if (!create) return std::nullopt;
    std::string fresh(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) != 1) return std::nullopt;
    std::string encoded = base64_encode(fresh);
    gboolean stored = secret->store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Brivanta data protection key",
                                         encoded.c_str(), nullptr, &error, "purpose", "master-key", nullptr);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    if (error) g_error_free(error);
    if (!stored) return std::nullopt;
    cached = std::move(fresh);
    return cached;
}

// ---- key file ----------------------------------------------------------------------------

Result<std::string> read_key_file(const fs::path& path) {
    auto bytes = read_file(path);
    if (!bytes) return fail(bytes.error());
    if (bytes->size() != kKeySize) {
        OPENSSL_cleanse(bytes->data(), bytes->size());
        return fail("protection key file " + path.string() + " is damaged");
    }
    return std::move(*bytes);
}

// Creates the key file without ever exposing a partly written one: the key goes to a
// private temporary file that is then hard-linked to the final name, which fails when
// another process created the key first (its key is then used).
Result<std::string> create_key_file(const fs::path& path) {
    if (auto made = ensure_dir(path.parent_path(), 0700); !made) return fail(made.error());
    Key key;
    key.bytes.assign(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.bytes.data()), kKeySize) != 1)
        return fail("no random bytes for the protection key");
    fs::path tmp = path;
    tmp += "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + tmp.string() + ": " + std::strerror(errno));
    bool written = ::write(fd, key.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
                   ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written) {
        ::unlink(tmp.c_str());
        return fail("cannot write " + tmp.string());
    }
    int linked = ::link(tmp.c_str(), path.c_str());
    int link_errno = errno;
    ::unlink(tmp.c_str());
    if (linked != 0) {
        if (link_errno == EEXIST) return read_key_file(path);
        return fail("cannot create " + path.string() + ": " + std::strerror(link_errno));
    }
    return std::move(key.bytes);
}

// The master key. `create` makes one when none exists (protecting); opening never does.
Result<std::string> master_key(bool create) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    fs::path path = key_file_path();
    std::error_code ec;
    if (fs::exists(path, ec)) return read_key_file(path);
    if (!keyfile_only()) {
        if (auto key = secret_service_key(create)) return *key;
    }
    if (!create) return fail("no protection key for this user");
    return create_key_file(path);
}

}  // namespace

Result<std::string> protect_bytes(std::string_view plain, std::string_view purpose) {
    auto got = master_key(true);
    if (!got) return fail(got.error());
    Key key{std::move(*got)};

    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return fail("no random bytes for the nonce");
    auto sealed = aead_seal(key.bytes, nonce, plain, purpose);
    if (!sealed) return fail("cipher failure while protecting");
    return nonce + *sealed;
}

Result<std::string> unprotect_bytes(std::string_view blob, std::string_view purpose) {
    if (blob.size() < kNonceSize + kTagSize) return fail("the protected data is too short");
    auto got = master_key(false);
    if (!got) return fail(got.error());
    Key key{std::move(*got)};

    auto plain = aead_open(key.bytes, blob.substr(0, kNonceSize), blob.substr(kNonceSize), purpose);
    if (!plain)
        return fail(plain.error_kind() == ErrorKind::Tampered ? "the protected data was made under another key or was changed"
                                                   : "cipher failure while unprotecting");
    return plain;
}

}  // namespace brivanta::platform
