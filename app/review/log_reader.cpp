#include "log_reader.h"

#include "core/texts.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

EVP_PKEY* pkey(void* key) {
    return static_cast<EVP_PKEY*>(key);
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

} // namespace

LogOpenError notAWholeLog() {
    return LogOpenError(
        tr(QStringLiteral("Ce fichier n'est pas un log QEM complet : il est tronqué ou d'un autre "
                          "format."),
           QStringLiteral("This file is not a whole QEM log: it is truncated or of another "
                          "format.")));
}

namespace {

EnvelopeParts split(const QByteArray& envelope) {
    const std::optional<EnvelopeParts> parts = splitEnvelope(envelope);
    if (!parts)
        throw notAWholeLog();
    return *parts;
}

QByteArray decompressed(const QByteArray& payload) {
    const std::optional<QByteArray> json = gunzip(payload, kMaxOpenedLogSize);
    if (!json)
        throw LogOpenError(
            tr(QStringLiteral("Les données du log ne se décompressent pas : fichier tronqué ou "
                              "abîmé."),
               QStringLiteral("The log's data does not decompress: the file is truncated or "
                              "damaged.")));
    return *json;
}

} // namespace

PrivateLogKey::PrivateLogKey(const QByteArray& pem) : m_key(nullptr) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        throw LogOpenError(
            tr(QStringLiteral("Clé privée illisible : un fichier PEM RSA non chiffré est attendu."),
               QStringLiteral("Unreadable private key: an unencrypted RSA PEM file is expected.")));
    }
    m_key = key;
}

PrivateLogKey::~PrivateLogKey() {
    EVP_PKEY_free(pkey(m_key));
}

int PrivateLogKey::modulusBytes() const {
    return EVP_PKEY_get_size(pkey(m_key));
}

std::optional<QByteArray> PrivateLogKey::unwrap(const QByteArray& wrapped) const {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, pkey(m_key), nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) <= 0)
        return std::nullopt;
    size_t size = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &size, bytes(wrapped), size_t(wrapped.size())) <= 0)
        return std::nullopt;
    QByteArray key(qsizetype(size), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(context.get(), bytes(key), &size, bytes(wrapped), size_t(wrapped.size())) <= 0)
        return std::nullopt;
    key.truncate(qsizetype(size));
    return key;
}

std::optional<QByteArray> openGcm(const QByteArray& contentKey, const QByteArray& nonce,
                                  const QByteArray& body) {
    if (contentKey.size() != kContentKeySize || nonce.size() != kNonceSize || body.size() < kTagSize)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    // Read in place: a copy of the ciphertext would be one more log's worth of memory.
    QByteArray tag = body.right(kTagSize);
    const char* ciphertext = body.constData();
    const qsizetype ciphertextSize = body.size() - kTagSize;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(contentKey), bytes(nonce)) != 1)
        return std::nullopt;
    QByteArray plain(ciphertextSize, Qt::Uninitialized);
    qsizetype written = 0;
    constexpr qsizetype kSlice = qsizetype(1) << 30;
    for (qsizetype offset = 0; offset < ciphertextSize; offset += kSlice) {
        const int chunk = int(std::min(kSlice, ciphertextSize - offset));
        int produced = 0;
        if (EVP_DecryptUpdate(context.get(), bytes(plain) + written, &produced,
                              reinterpret_cast<const unsigned char*>(ciphertext) + offset, chunk) != 1)
            return std::nullopt;
        written += produced;
    }
    int produced = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &produced) != 1)
        return std::nullopt;
    plain.truncate(written + produced);
    return plain;
}

QByteArray openLog(const QByteArray& envelope, const PrivateLogKey* key) {
    const EnvelopeParts parts = split(envelope);
    if (parts.form == EnvelopeForm::plain)
        return decompressed(parts.body);
    if (!key)
        throw LogOpenError(
            tr(QStringLiteral("Ce log est chiffré (clé « %1 ») : donnez la clé privée avec --key."),
               QStringLiteral("This log is encrypted (key “%1”): give the private key with --key."))
                .arg(QString::fromUtf8(parts.kid)));
    return decompressed(openSealedPayload(parts, *key));
}

QByteArray openSealedPayload(const EnvelopeParts& parts, const PrivateLogKey& key) {
    const QString kid = QString::fromUtf8(parts.kid);
    const std::optional<QByteArray> contentKey =
        parts.wrappedKey.size() == key.modulusBytes() ? key.unwrap(parts.wrappedKey) : std::nullopt;
    if (!contentKey || contentKey->size() != kContentKeySize)
        throw LogOpenError(
            tr(QStringLiteral(
                   "Cette clé privée n'ouvre pas ce log : il a été scellé pour la clé « %1 » (ou sa clé "
                   "de contenu a été altérée)."),
               QStringLiteral(
                   "This private key does not open this log: it was sealed for the key “%1” (or its "
                   "content key was altered)."))
                .arg(kid));
    const std::optional<QByteArray> payload = openGcm(*contentKey, parts.nonce, parts.body);
    if (!payload)
        throw LogOpenError(
            tr(QStringLiteral("Le log a été altéré ou est incomplet : son étiquette "
                              "d'authentification ne correspond pas."),
               QStringLiteral("The log was altered or is incomplete: its authentication tag does "
                              "not match.")));
    return *payload;
}

ordered_json envelopeInfo(const QByteArray& envelope) {
    const EnvelopeParts parts = split(envelope);
    if (parts.form == EnvelopeForm::plain)
        return ordered_json{{"form", kPlainMagic},
                            {"fileBytes", envelope.size()},
                            {"encrypted", false},
                            {"payloadBytes", parts.body.size()}};
    return ordered_json{{"form", kSealedMagic},
                        {"fileBytes", envelope.size()},
                        {"encrypted", true},
                        {"kid", parts.kid.toStdString()},
                        {"wrappedKeyBytes", parts.wrappedKey.size()},
                        {"nonce", parts.nonce.toHex().toStdString()},
                        {"ciphertextBytes", parts.body.size() - kTagSize},
                        {"tagBytes", kTagSize}};
}
