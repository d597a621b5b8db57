#include "log_key.h"

#include "core/json.h"
#include "core/json_reader.h"
#include "core/regular_file.h"
#include "recording/log_envelope.h"
#include "recording/logging.h"

#include <QFile>

namespace {

DecodedLogKey refused(const char* problem) {
    return DecodedLogKey{std::nullopt, QString::fromLatin1(problem)};
}

// Standard Base64 only: the URL alphabet, spaces or stray characters mean the
// file was not written by the key tool.
std::optional<QByteArray> strictBase64(const ordered_json& value) {
    if (!value.is_string())
        return std::nullopt;
    const QByteArray text = QByteArray::fromStdString(value.get_ref<const std::string&>());
    if (text.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QByteArray withoutLeadingZeros(QByteArray bytes) {
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == '\0')
        ++zeros;
    return bytes.mid(zeros);
}

int bitLength(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return 0;
    int top = 0;
    for (auto first = quint8(bytes[0]); first != 0; first >>= 1)
        ++top;
    return int(bytes.size() - 1) * 8 + top;
}

bool isOdd(const QByteArray& bytes) {
    return !bytes.isEmpty() && (quint8(bytes.back()) & 1) != 0;
}

QString optionalText(const ordered_json& object, const char* key, const QString& fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty() ? qstr(*it)
                                                                                               : fallback;
}

} // namespace

DecodedLogKey decodeLogKey(const QByteArray& content) {
    if (content.size() > kMaxLogKeyFileSize)
        return refused("the key file is too large");
    const std::optional<ordered_json> read = readJson(content);
    if (!read || !read->is_object())
        return refused("the key file is not a JSON object");
    const ordered_json& object = *read;
    if (!object.contains("n") || !object.contains("e"))
        return refused("the key lacks \"n\" or \"e\"");
    const std::optional<QByteArray> n = strictBase64(object["n"]);
    const std::optional<QByteArray> e = strictBase64(object["e"]);
    if (!n || !e)
        return refused("\"n\" and \"e\" must be standard Base64");
    LogKey key;
    key.n = withoutLeadingZeros(*n);
    key.e = withoutLeadingZeros(*e);
    const int bits = bitLength(key.n);
    if (!isOdd(key.n) || bits < kMinLogKeyBits || bits > kMaxLogKeyBits)
        return refused("the modulus must be odd and of 2048 to 16384 bits");
    if (!isOdd(key.e) || bitLength(key.e) > 64 || (key.e.size() == 1 && quint8(key.e[0]) < 3))
        return refused("the exponent must be odd, at least 3 and at most 64 bits");
    key.kid = optionalText(object, "kid", key.kid);
    if (key.kid.toUtf8().size() > 0xFFFF)
        return refused("the key identifier is longer than 65535 bytes");
    key.email = optionalText(object, "email", QString());
    if (!canSealWith(key))
        return refused("the key does not seal a test message");
    return DecodedLogKey{key, QString()};
}

QString logKeySource() {
    const QString variable = qEnvironmentVariable(kLogKeyVariable);
    return variable.isEmpty() ? QString::fromLatin1(kLogKeyResource) : variable;
}

std::optional<LogKey> loadLogKey() {
    const QString source = logKeySource();
    const RegularFileRead file = readRegularFile(source, kMaxLogKeyFileSize);
    if (!file.ok()) {
        qCWarning(lcRecording) << "no log key: cannot read" << source << file.why();
        return std::nullopt;
    }
    const DecodedLogKey decoded = decodeLogKey(file.bytes);
    if (!decoded.key) {
        qCWarning(lcRecording) << "no log key in" << source << ":" << decoded.problem;
        return std::nullopt;
    }
    qCInfo(lcRecording) << "log key" << decoded.key->kid << "from" << source;
    return decoded.key;
}
