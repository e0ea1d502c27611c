/*
 * Creates a self-signed P-256 certificate on first use, writes it out as PEM for clients to trust,
 * and runs a TLS server with it. The certificate and key are shared by the servers of the process
 * and are not freed. Construction only loads them; `start` binds the port and returns once the
 * server is running.
 */
#include "fakes/tls_loopback.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "fakes/loopback_server.h"

namespace brivanta::testing {

namespace {

// The certificate is passed as both issuer and subject, since it signs itself. `X509_add_ext`
// stores a copy, so the extension made here is freed afterwards.
void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("test certificate: extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

TestCertificate make_certificate() {
    TestCertificate c;
    c.key = EVP_EC_gen("P-256");
    c.cert = X509_new();
    if (!c.key || !c.cert) throw std::runtime_error("test certificate: allocation");
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(c.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(c.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.cert), 30L * 86400);
    X509_set_pubkey(c.cert, c.key);
    X509_NAME* name = X509_get_subject_name(c.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(c.cert, name);
    add_extension(c.cert, NID_basic_constraints, "critical,CA:TRUE");
    // A client connecting to an IP address checks it against an IP entry, which a DNS entry would
    // not satisfy.
    add_extension(c.cert, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes last because the signature covers the fields and extensions set above.
    if (!X509_sign(c.cert, c.key, EVP_sha256())) throw std::runtime_error("test certificate: signing");

    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    auto path = std::filesystem::temp_directory_path() /
                ("brivanta-test-ca-" + std::to_string(::getpid()) + ".pem");
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f || !PEM_write_X509(f, c.cert)) throw std::runtime_error("test certificate: file");
    std::fclose(f);
    c.ca_file = path.string();
    return c;
}

}  // namespace

const TestCertificate& test_certificate() {
    static const TestCertificate certificate = make_certificate();
    return certificate;
}

TlsLoopbackServer::TlsLoopbackServer() : server(test_certificate().cert, test_certificate().key) {}

void TlsLoopbackServer::start() {
    prime_server_library();
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TlsLoopbackServer::~TlsLoopbackServer() {
    server.stop();
    // Not joinable when `start` was never called.
    if (thread_.joinable()) thread_.join();
}

}  // namespace brivanta::testing
