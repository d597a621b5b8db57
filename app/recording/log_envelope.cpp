#include "log_envelope.h"

#include <algorithm>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <zlib.h>

namespace {

template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

Bignum bignum(const QByteArray& bigEndian) {
    return Bignum(BN_bin2bn(bytes(bigEndian), int(bigEndian.size()), nullptr));
}

Pkey publicKey(const LogKey& key) {
    const Bignum n = bignum(key.n);
    const Bignum e = bignum(key.e);
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const PkeyCtx context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return Pkey(made);
}

// RSAES-OAEP with SHA-1 as hash and MGF1 hash and an empty label; the seed
// comes from OpenSSL's own secure generator.
std::optional<QByteArray> wrapContentKey(EVP_PKEY* key, const QByteArray& contentKey) {
    const PkeyCtx context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) <= 0)
        return std::nullopt;
    size_t size = 0;
    if (EVP_PKEY_encrypt(context.get(), nullptr, &size, bytes(contentKey), size_t(contentKey.size())) <= 0)
        return std::nullopt;
    QByteArray wrapped(qsizetype(size), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(context.get(), bytes(wrapped), &size, bytes(contentKey),
                         size_t(contentKey.size())) <= 0)
        return std::nullopt;
    wrapped.truncate(qsizetype(size));
    return wrapped;
}

// AES-256-GCM without associated data: the ciphertext, then the 16-byte tag.
std::optional<QByteArray> encryptGcm(const QByteArray& contentKey, const QByteArray& nonce,
                                     const QByteArray& payload) {
    const CipherCtx context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(contentKey), bytes(nonce)) != 1)
        return std::nullopt;
    QByteArray out(payload.size() + kTagSize, Qt::Uninitialized);
    qsizetype written = 0;
    // EVP lengths are ints: a payload beyond 2 GiB goes in slices.
    constexpr qsizetype kSlice = 1 << 30;
    for (qsizetype offset = 0; offset < payload.size(); offset += kSlice) {
        const int chunk = int(std::min(kSlice, payload.size() - offset));
        int produced = 0;
        if (EVP_EncryptUpdate(context.get(), bytes(out) + written, &produced, bytes(payload) + offset,
                              chunk) != 1)
            return std::nullopt;
        written += produced;
    }
    int produced = 0;
    if (EVP_EncryptFinal_ex(context.get(), bytes(out) + written, &produced) != 1)
        return std::nullopt;
    written += produced;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(out) + written) != 1)
        return std::nullopt;
    out.truncate(written + kTagSize);
    return out;
}

void appendLength(QByteArray& out, qsizetype length) {
    out.append(char((length >> 8) & 0xFF));
    out.append(char(length & 0xFF));
}

} // namespace

QByteArray gzipCompress(const QByteArray& data, int level) {
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw SealError("deflateInit2 failed");
    // zlib counts in 32 bits: the input goes in slices.
    constexpr qsizetype kSlice = qsizetype(1) << 30;
    QByteArray out(qsizetype(deflateBound(&stream, uLong(std::min(data.size(), kSlice)))) + 64,
                   Qt::Uninitialized);
    qsizetype offset = 0;
    qsizetype produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && offset < data.size()) {
            const qsizetype chunk = std::min(data.size() - offset, kSlice);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + offset));
            stream.avail_in = uInt(chunk);
            offset += chunk;
        }
        if (produced == out.size())
            out.resize(out.size() * 2);
        const qsizetype room = std::min(out.size() - produced, kSlice);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = uInt(room);
        status = deflate(&stream, offset < data.size() ? Z_NO_FLUSH : Z_FINISH);
        produced += room - qsizetype(stream.avail_out);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            throw SealError("deflate failed");
        }
    }
    deflateEnd(&stream);
    out.truncate(produced);
    return out;
}

std::optional<QByteArray> gunzip(const QByteArray& compressed, qsizetype maxSize) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        const qsizetype got = qsizetype(sizeof buffer - stream.avail_out);
        if (out.size() + got > maxSize) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.append(buffer, got);
        // Input used up without the end of the stream: truncated.
        if (status == Z_OK && got == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return out;
}

QByteArray sealLog(const QByteArray& payload, const std::optional<LogKey>& key, const RandomBytes& random) {
    if (!key)
        return QByteArray(kPlainMagic, kMagicSize) + payload;
    const Pkey rsa = publicKey(*key);
    if (!rsa)
        throw SealError("the log key is not an RSA key OpenSSL accepts");
    const QByteArray contentKey = random(kContentKeySize);
    const QByteArray nonce = random(kNonceSize);
    if (contentKey.size() != kContentKeySize || nonce.size() != kNonceSize)
        throw SealError("the random source gave too few bytes");
    const std::optional<QByteArray> wrapped = wrapContentKey(rsa.get(), contentKey);
    if (!wrapped)
        throw SealError("RSA-OAEP wrapping failed");
    const std::optional<QByteArray> body = encryptGcm(contentKey, nonce, payload);
    if (!body)
        throw SealError("AES-256-GCM encryption failed");
    const QByteArray kid = key->kid.toUtf8();
    QByteArray out;
    out.reserve(kMagicSize + 4 + kid.size() + wrapped->size() + kNonceSize + body->size());
    out.append(kSealedMagic, kMagicSize);
    appendLength(out, kid.size());
    out.append(kid);
    appendLength(out, wrapped->size());
    out.append(*wrapped);
    out.append(nonce);
    out.append(*body);
    return out;
}

CryptoWorkerScope::~CryptoWorkerScope() {
    OPENSSL_thread_stop();
}

bool canSealWith(const LogKey& key) {
    const Pkey rsa = publicKey(key);
    return rsa && wrapContentKey(rsa.get(), QByteArray(kContentKeySize, '\x5A')).has_value();
}

EnvelopeForm envelopeForm(const QByteArray& head) {
    if (head.startsWith(QByteArray(kSealedMagic, kMagicSize)))
        return EnvelopeForm::sealed;
    if (head.startsWith(QByteArray(kPlainMagic, kMagicSize)))
        return EnvelopeForm::plain;
    return EnvelopeForm::unknown;
}

std::optional<EnvelopeParts> splitEnvelope(const QByteArray& envelope) {
    EnvelopeParts parts;
    parts.form = envelopeForm(envelope);
    if (parts.form == EnvelopeForm::unknown)
        return std::nullopt;
    if (parts.form == EnvelopeForm::plain) {
        parts.body = envelope.mid(kMagicSize);
        return parts;
    }
    qsizetype at = kMagicSize;
    const auto length = [&envelope, &at]() -> std::optional<qsizetype> {
        if (at + 2 > envelope.size())
            return std::nullopt;
        const qsizetype value = (qsizetype(quint8(envelope[at])) << 8) | quint8(envelope[at + 1]);
        at += 2;
        return value;
    };
    const std::optional<qsizetype> kidSize = length();
    if (!kidSize || at + *kidSize > envelope.size())
        return std::nullopt;
    parts.kid = envelope.mid(at, *kidSize);
    at += *kidSize;
    const std::optional<qsizetype> wrappedSize = length();
    if (!wrappedSize || at + *wrappedSize + kNonceSize + kTagSize > envelope.size())
        return std::nullopt;
    parts.wrappedKey = envelope.mid(at, *wrappedSize);
    at += *wrappedSize;
    parts.nonce = envelope.mid(at, kNonceSize);
    at += kNonceSize;
    parts.body = envelope.mid(at);
    return parts;
}

bool isWholeLog(const QByteArray& envelope, std::optional<qsizetype> keyBytes, qsizetype maxPayload) {
    const std::optional<EnvelopeParts> parts = splitEnvelope(envelope);
    if (!parts)
        return false;
    if (parts->form == EnvelopeForm::plain)
        return gunzip(parts->body, maxPayload).has_value();
    // The shortest gzip stream: a 10-byte header, an empty deflate block, the 8-byte trailer.
    constexpr qsizetype kShortestGzip = 20;
    const qsizetype wrapped = parts->wrappedKey.size();
    if (keyBytes ? wrapped != *keyBytes : wrapped < kMinLogKeyBits / 8 || wrapped > kMaxLogKeyBits / 8)
        return false;
    return parts->body.size() >= kShortestGzip + kTagSize;
}
