#pragma once

#include <string>

namespace qem_backend {

// A certificate and its private key, as PEM files.
struct TlsFiles {
    std::string certFile;
    std::string keyFile;
};

// Certificates made on the spot (ECDSA P-256) for an HTTPS backend on
// 127.0.0.1: an authority the client is told to trust, a server certificate it
// signed, and two certificates the client must refuse.
struct TestCertificates {
    std::string caFile;
    // For 127.0.0.1 and localhost, signed by the trusted authority.
    TlsFiles server;
    // For 127.0.0.1 and localhost, signed by an authority nobody trusts.
    TlsFiles untrusted;
    // Signed by the trusted authority, but for another host name.
    TlsFiles wrongHost;
};

// Writes the files into `folder` (which must exist). Throws std::runtime_error
// when OpenSSL fails.
TestCertificates makeTestCertificates(const std::string& folder);

} // namespace qem_backend
