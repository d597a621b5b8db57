#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>

// The shop's key pair: the program seals logs under the public half, the
// shop opens them with the private half.
struct LogKeyPair {
    ordered_json publicKey; // the program's asset: {"n", "e", "kid", "email"}
    QByteArray privatePem;  // PKCS #8, unencrypted
};

inline constexpr int kKeyPairBits = 3072;

// A fresh RSA key pair (exponent 65537). Throws std::runtime_error when the
// cryptography library fails.
LogKeyPair generateLogKeyPair(const QString& kid, const QString& email, int bits = kKeyPairBits);
