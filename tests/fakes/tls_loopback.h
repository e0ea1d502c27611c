// A cpp-httplib TLS server on 127.0.0.1 and an ephemeral port, with a self-signed certificate
// made once per test process (for the address 127.0.0.1). A client trusts it by taking
// `test_certificate().ca_file` as its CA bundle.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace brivanta::testing {

struct TestCertificate {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    std::string ca_file;  // the certificate as PEM, in a temporary file
};
const TestCertificate& test_certificate();

class TlsLoopbackServer {
public:
    TlsLoopbackServer();
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    // Routes are added before or after `start`.
    void start();
    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

    httplib::SSLServer server;

private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace brivanta::testing
