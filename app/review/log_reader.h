#pragma once

#include "core/app_error.h"
#include "core/json.h"
#include "recording/log_envelope.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A log could not be opened; the message says why in the user's language
// (not a log, truncated, a wrong key, altered bytes).
class LogOpenError : public AppError {
public:
    using AppError::AppError;
};

// Decompressed logs larger than this are refused (a hostile gzip stream).
inline constexpr qsizetype kMaxOpenedLogSize = qsizetype(2) << 30;

// The shop's private key from PEM text (PKCS #8 or PKCS #1, unencrypted).
// Throws LogOpenError.
class PrivateLogKey {
public:
    explicit PrivateLogKey(const QByteArray& pem);
    ~PrivateLogKey();
    PrivateLogKey(const PrivateLogKey&) = delete;
    PrivateLogKey& operator=(const PrivateLogKey&) = delete;

    int modulusBytes() const;
    // The content key wrapped with RSA-OAEP (SHA-1, empty label), or nothing
    // when this key did not wrap it.
    std::optional<QByteArray> unwrap(const QByteArray& wrapped) const;

private:
    void* m_key; // EVP_PKEY
};

// The log's JSON text: a sealed envelope opened with `key` (the GCM tag
// checked), or a plain one as it is. Throws LogOpenError.
QByteArray openLog(const QByteArray& envelope, const PrivateLogKey* key);

// The gzip payload of a sealed envelope's parts, opened with `key` and its
// GCM tag checked. Throws LogOpenError: the key does not fit, or the bytes
// were altered or cut short.
QByteArray openSealedPayload(const EnvelopeParts& parts, const PrivateLogKey& key);

// "This file is not a whole QEM log", in the user's language.
LogOpenError notAWholeLog();

// AES-256-GCM opening of a sealed body (ciphertext then tag); nothing when the
// tag does not match.
std::optional<QByteArray> openGcm(const QByteArray& contentKey, const QByteArray& nonce,
                                  const QByteArray& body);

// What the envelope says without a key: {"form", "fileBytes", and when sealed
// "kid", "wrappedKeyBytes", "nonce" (hex), "ciphertextBytes", "tagBytes"; when
// plain "payloadBytes"}. Throws LogOpenError when it is not a whole envelope.
ordered_json envelopeInfo(const QByteArray& envelope);
