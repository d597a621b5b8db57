#pragma once

#include "core/secure_random.h"
#include "recording/log_key.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// The bytes of a ".qemlog" file: a magic, then either the gzip payload as it
// is ("QEMRAW01", no key installed), or the payload sealed for the shop
// ("QEMLOG01"): a fresh AES-256-GCM content key wrapped with RSA-OAEP (SHA-1,
// empty label) under the shop's public key, the GCM nonce, the ciphertext and
// its 16-byte tag.
inline constexpr char kSealedMagic[] = "QEMLOG01";
inline constexpr char kPlainMagic[] = "QEMRAW01";
inline constexpr int kMagicSize = 8;
inline constexpr int kContentKeySize = 32;
inline constexpr int kNonceSize = 12;
inline constexpr int kTagSize = 16;
inline constexpr int kGzipLevel = 6;

// The cryptography library refused an operation (out of memory, a key it
// cannot use).
class SealError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RFC 1952 gzip stream of `data` at `level`.
QByteArray gzipCompress(const QByteArray& data, int level = kGzipLevel);
// The data of a gzip stream, or nothing when it is damaged, truncated or
// would exceed `maxSize` bytes.
std::optional<QByteArray> gunzip(const QByteArray& stream, qsizetype maxSize);

// The envelope of `payload`: sealed under `key`, or plain without one. The
// content key and the nonce come from `random`, fresh for every call. Throws
// SealError.
QByteArray sealLog(const QByteArray& payload, const std::optional<LogKey>& key,
                   const RandomBytes& random = secureRandomBytes);

// Whether OpenSSL takes `key` and wraps a content key with it.
bool canSealWith(const LogKey& key);

// Held by a worker's job that seals a log or reads the key: when the job ends,
// its thread lets go of OpenSSL's per-thread state. Left in place, that state
// is freed as the pool's thread ends, which at the close of the program can
// come after OpenSSL's own clean-up has freed it already: a double free.
class CryptoWorkerScope {
public:
    CryptoWorkerScope() = default;
    ~CryptoWorkerScope();
    CryptoWorkerScope(const CryptoWorkerScope&) = delete;
    CryptoWorkerScope& operator=(const CryptoWorkerScope&) = delete;
};

enum class EnvelopeForm { sealed, plain, unknown };
// The form an envelope's first bytes announce.
EnvelopeForm envelopeForm(const QByteArray& head);

// The parts of an envelope, as the layout places them.
struct EnvelopeParts {
    EnvelopeForm form = EnvelopeForm::unknown;
    QByteArray kid;
    QByteArray wrappedKey;
    QByteArray nonce;
    QByteArray body; // the ciphertext and its tag when sealed, the gzip payload when plain
};

// The parts, or nothing when the bytes do not hold a whole envelope (unknown
// magic, lengths running past the end, no room for the tag).
std::optional<EnvelopeParts> splitEnvelope(const QByteArray& envelope);

// Whether the bytes hold a whole log as this program writes them: a sealed
// envelope whose wrapped key fits an RSA key of the sizes accepted (of
// `keyBytes` bytes exactly when given) and whose ciphertext can hold a gzip
// stream, or a plain envelope whose gzip stream inflates to at most
// `maxPayload` bytes.
bool isWholeLog(const QByteArray& envelope, std::optional<qsizetype> keyBytes, qsizetype maxPayload);
