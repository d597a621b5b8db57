#include "test_certificates.h"

#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <vector>

namespace qem_backend {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`; self-signed when no issuer is given.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     const char* names) {
    Cert cert(X509_new(), &X509_free);
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("QEM tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    const bool authority = issuer == nullptr;
    X509* signer = authority ? cert.get() : issuer;
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, names);
    }
    check(X509_sign(cert.get(), authority ? key : issuerKey, EVP_sha256()) > 0, "signature");
    return cert;
}

void writeCertificate(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "cannot write certificate");
    const bool ok = PEM_write_X509(file, cert) == 1;
    std::fclose(file);
    check(ok, "PEM_write_X509");
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "cannot write key");
    const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    check(ok, "PEM_write_PrivateKey");
}

TlsFiles writeLeaf(const std::string& folder, const std::string& name, X509* issuer, EVP_PKEY* issuerKey,
                   const char* names) {
    const Key key = newKey();
    const Cert cert = makeCertificate(key.get(), name.c_str(), issuer, issuerKey, names);
    TlsFiles files{folder + "/" + name + ".crt", folder + "/" + name + ".key"};
    writeCertificate(files.certFile, cert.get());
    writeKey(files.keyFile, key.get());
    return files;
}

} // namespace

TestCertificates makeTestCertificates(const std::string& folder) {
    const Key authorityKey = newKey();
    const Cert authority =
        makeCertificate(authorityKey.get(), "QEM test authority", nullptr, nullptr, nullptr);
    const Key strangerKey = newKey();
    const Cert stranger = makeCertificate(strangerKey.get(), "Unknown authority", nullptr, nullptr, nullptr);

    TestCertificates made;
    made.caFile = folder + "/authority.crt";
    writeCertificate(made.caFile, authority.get());
    const char* local = "IP:127.0.0.1,DNS:localhost";
    made.server = writeLeaf(folder, "server", authority.get(), authorityKey.get(), local);
    made.untrusted = writeLeaf(folder, "untrusted", stranger.get(), strangerKey.get(), local);
    made.wrongHost =
        writeLeaf(folder, "wrong-host", authority.get(), authorityKey.get(), "DNS:other.invalid");
    return made;
}

} // namespace qem_backend
