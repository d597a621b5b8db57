#include "core/logging.h"
#include "core/secret_file.h"
#include "secret_store.h"

#include <QFile>
#include <QFileInfo>

// GLib names a member "signals", which Qt defines as a keyword; nothing here is a QObject.
#undef signals
#include <libsecret/secret.h>

namespace {

// The markers session.json holds in place of the token.
constexpr auto kServiceMarker = "secretService";
constexpr auto kFileMarker = "file";

const SecretSchema* schema() {
    static const SecretSchema value = {"fr.qem.zoro.session",
                                       SECRET_SCHEMA_NONE,
                                       {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Without a session bus there is no Secret Service to ask, and asking would
// only try to start one.
bool sessionBusExists() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void logFailure(const char* what, GError* error) {
    if (!error)
        return;
    qCInfo(lcCore).noquote() << what << "Secret Service:" << QString::fromUtf8(error->message);
    g_error_free(error);
}

// The blocking calls of libsecret run their own GLib context, never the
// program's event loop; on a desktop they answer within milliseconds.
bool storeInService(const QString& folder, const QString& secret) {
    GError* error = nullptr;
    const QByteArray folderBytes = folder.toUtf8();
    const QByteArray secretBytes = secret.toUtf8();
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, "QEM Zoro", secretBytes.constData(), nullptr, &error, "folder",
        folderBytes.constData(), "kind", "refresh", static_cast<char*>(nullptr));
    logFailure("store:", error);
    return stored;
}

std::optional<QString> lookupInService(const QString& folder) {
    GError* error = nullptr;
    const QByteArray folderBytes = folder.toUtf8();
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "folder", folderBytes.constData(),
                                               "kind", "refresh", static_cast<char*>(nullptr));
    logFailure("lookup:", error);
    if (!found)
        return std::nullopt;
    const QString secret = QString::fromUtf8(found);
    secret_password_free(found);
    return secret.isEmpty() ? std::nullopt : std::optional(secret);
}

void clearInService(const QString& folder) {
    GError* error = nullptr;
    const QByteArray folderBytes = folder.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "folder", folderBytes.constData(), "kind",
                               "refresh", static_cast<char*>(nullptr));
    logFailure("clear:", error);
}

} // namespace

SecretStore::SecretStore(QString folder, bool useSystemService)
    : m_folder(std::move(folder)), m_useSystemService(useSystemService) {}

std::optional<ordered_json> SecretStore::protect(const QString& secret) {
    if (m_useSystemService && sessionBusExists() && storeInService(m_folder, secret)) {
        // Only one place holds the token: an older private file goes.
        QFile::remove(privateFilePath());
        return ordered_json{{"store", kServiceMarker}};
    }
    if (secret_file::write(privateFilePath(), secret))
        return ordered_json{{"store", kFileMarker}};
    return std::nullopt;
}

std::optional<QString> SecretStore::recover(const ordered_json& stored) const {
    if (stored.is_string()) {
        const QString plain = qstr(stored);
        return plain.isEmpty() ? std::nullopt : std::optional(plain);
    }
    if (!stored.is_object())
        return std::nullopt;
    const std::string store = stored.value("store", "");
    if (store == kServiceMarker)
        return m_useSystemService && sessionBusExists() ? lookupInService(m_folder) : std::nullopt;
    if (store == kFileMarker)
        return secret_file::read(privateFilePath());
    return std::nullopt;
}

void SecretStore::erase() {
    if (m_useSystemService && sessionBusExists())
        clearInService(m_folder);
    QFile::remove(privateFilePath());
}
