#include "core/secret_file.h"
#include "secret_store.h"

#include <QByteArray>
#include <QFile>
// The DPAPI header needs what windows.h defines first.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

namespace {

// Ties the sealed bytes to this program: another program of the same user
// cannot unseal them without knowing it.
const QByteArray kEntropy = QByteArrayLiteral("QEM Zoro session");

std::optional<QByteArray> seal(const QByteArray& plain) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB entropy{static_cast<DWORD>(kEntropy.size()),
                      reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy.data()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptProtectData(&in, L"QEM Zoro", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray sealed(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

std::optional<QByteArray> unseal(const QByteArray& sealed) {
    DATA_BLOB in{static_cast<DWORD>(sealed.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB entropy{static_cast<DWORD>(kEntropy.size()),
                      reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy.data()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

} // namespace

SecretStore::SecretStore(QString folder, bool useSystemService)
    : m_folder(std::move(folder)), m_useSystemService(useSystemService) {}

std::optional<ordered_json> SecretStore::protect(const QString& secret) {
    if (m_useSystemService) {
        if (const std::optional<QByteArray> sealed = seal(secret.toUtf8())) {
            QFile::remove(privateFilePath());
            return ordered_json{{"dpapi", sealed->toBase64().toStdString()}};
        }
    }
    if (secret_file::write(privateFilePath(), secret))
        return ordered_json{{"store", "file"}};
    return std::nullopt;
}

std::optional<QString> SecretStore::recover(const ordered_json& stored) const {
    if (stored.is_string()) {
        const QString plain = qstr(stored);
        return plain.isEmpty() ? std::nullopt : std::optional(plain);
    }
    if (!stored.is_object())
        return std::nullopt;
    if (const auto sealed = stored.find("dpapi"); sealed != stored.end() && sealed->is_string()) {
        const std::optional<QByteArray> plain =
            unseal(QByteArray::fromBase64(QByteArray::fromStdString(sealed->get<std::string>())));
        if (!plain || plain->isEmpty())
            return std::nullopt;
        return QString::fromUtf8(*plain);
    }
    if (stored.value("store", "") == "file")
        return secret_file::read(privateFilePath());
    return std::nullopt;
}

void SecretStore::erase() {
    // The sealed token lives in session.json itself, deleted with it.
    QFile::remove(privateFilePath());
}
