#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The shop's RSA public key: logs are sealed under it so that only the shop
// can read them. Loaded once at start.
struct LogKey {
    QString kid = QStringLiteral("qem");
    QByteArray n;  // modulus, unsigned big-endian, no leading zero byte
    QByteArray e;  // public exponent, likewise
    QString email; // the shop's address for the e-mail fall-back; may be empty
    bool operator==(const LogKey&) const = default;
};

// The key asset compiled into the program, and the variable that names a key
// file to use instead.
inline constexpr auto kLogKeyResource = ":/assets/qem_public_key.json";
inline constexpr auto kLogKeyVariable = "QEM_LOG_KEY";

// Key files are small; anything larger is not one.
inline constexpr qsizetype kMaxLogKeyFileSize = 64 * 1024;
inline constexpr int kMinLogKeyBits = 2048;
inline constexpr int kMaxLogKeyBits = 16384;

// The key, or why the content is not a key anybody could hold the private half of.
struct DecodedLogKey {
    std::optional<LogKey> key;
    QString problem; // English, for the program's log; empty with a key
};

// Reads {"n", "e", "kid", "email"}: "n" and "e" in standard Base64 of their
// big-endian bytes. The modulus must be odd and of 2048 to 16384 bits, the
// exponent odd, at least 3 and at most 64 bits, and the pair must seal a test
// message. "kid" and "email" take their defaults when missing or not text; a
// kid longer than 65535 bytes in UTF-8 does not fit the envelope and is refused.
DecodedLogKey decodeLogKey(const QByteArray& content);

// The file the key is read from: $QEM_LOG_KEY when set, else the asset.
QString logKeySource();

// The key of logKeySource(), or nothing (logs are then written unsealed): a
// missing, unreadable or unusable key file. Says why in the program's log.
std::optional<LogKey> loadLogKey();
