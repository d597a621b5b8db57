#include "cloud_config.h"

#include "cloud/backend_replies.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString memberText(const ordered_json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_string() ? qstr(*found) : QString();
}

CloudConfigReading failed(QString problem) {
    return {CloudConfig{}, std::move(problem)};
}

} // namespace

// cloud.json holds an address and a key; a CA bundle a few certificates.
constexpr qint64 kMaxConfigFileSize = 64 * 1024;
constexpr qint64 kMaxCaFileSize = 1024 * 1024;

CloudConfigReading parseCloudConfig(const QByteArray& json, const QString& folder) {
    const std::optional<ordered_json> root = decodeJson(json);
    if (!root || !root->is_object())
        return failed(QStringLiteral("cloud.json n'est pas un objet JSON"));
    CloudConfig config;
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    config.url = memberText(*root, "url").remove(trailingSlashes);
    config.anonKey = memberText(*root, "anonKey");
    const QString caFile = memberText(*root, "caFile");
    if (!caFile.isEmpty()) {
        const QString path = QFileInfo(caFile).isAbsolute() ? caFile : QDir(folder).filePath(caFile);
        const RegularFileRead file = readRegularFile(path, kMaxCaFileSize);
        if (!file.ok())
            return failed(QStringLiteral("certificat d'autorité illisible : %1").arg(path));
        config.extraCaCertificates = QSslCertificate::fromData(file.bytes, QSsl::Pem);
        if (config.extraCaCertificates.isEmpty())
            return failed(QStringLiteral("aucun certificat PEM dans %1").arg(path));
    }
    return {config, std::nullopt};
}

CloudConfigReading readCloudConfig() {
    const QString named = qEnvironmentVariable(kCloudJsonVariable);
    const QString path = named.isEmpty() ? QStringLiteral(":/assets/cloud.json") : named;
    const RegularFileRead file = readRegularFile(path, kMaxConfigFileSize);
    if (file.outcome == RegularFileRead::Outcome::missing)
        return failed(QStringLiteral("configuration du serveur QEM introuvable : %1").arg(path));
    if (!file.ok())
        return failed(
            QStringLiteral("configuration du serveur QEM illisible : %1 (%2)").arg(path, file.why()));
    return parseCloudConfig(file.bytes, named.isEmpty() ? QString() : QFileInfo(path).absolutePath());
}

std::optional<QString> refusedBaseAddress(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    const QString host = address.host();
    if (!address.isValid() || host.isEmpty() || (scheme != u"https" && scheme != u"http"))
        return QStringLiteral("adresse illisible (https://… attendu)");
    if (scheme == u"https")
        return std::nullopt;
    const QHostAddress ip(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!ip.isNull() && ip.isLoopback()))
        return std::nullopt;
    // Only scheme and host: the address may hold a user name and password.
    return QStringLiteral(
               "http://%1 n'est pas chiffré : les mots de passe y passeraient en clair (https exigé "
               "hors de cette machine)")
        .arg(host);
}
