/*
 * Makes an RSA key with OpenSSL and returns it in two forms: the private half as PEM text written
 * through a memory BIO, and the public numbers as base64 strings in a JSON object, beside the
 * given kid and email.
 */
#include "key_pair.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdexcept>

namespace {

// Big-endian bytes without leading zeros, then padded base64: the exponent 65537 is the bytes 01
// 00 01 and becomes "AQAB".
std::string base64Of(const BIGNUM* number) {
    QByteArray raw(BN_num_bytes(number), Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(raw.data()));
    return raw.toBase64().toStdString();
}

std::string parameter(EVP_PKEY* key, const char* name) {
    // Starting from null makes OpenSSL allocate the number, so it is ours to free.
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        throw std::runtime_error("cannot read the new key");
    std::unique_ptr<BIGNUM, decltype(&BN_free)> owned(number, &BN_free);
    return base64Of(number);
}

} // namespace

LogKeyPair generateLogKeyPair(const QString& kid, const QString& email, int bits) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(unsigned(bits)), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the private key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    LogKeyPair pair;
    // A deep copy, because data points into the BIO's own buffer, which goes away with bio on
    // return.
    pair.privatePem = QByteArray(data, qsizetype(size));
    pair.publicKey = ordered_json{{"n", parameter(key.get(), OSSL_PKEY_PARAM_RSA_N)},
                                  {"e", parameter(key.get(), OSSL_PKEY_PARAM_RSA_E)},
                                  {"kid", utf8(kid)},
                                  {"email", utf8(email)}};
    return pair;
}
