#include "drive_loader.h"

#include "core/background_pool.h"
#include "core/regular_file.h"
#include "core/texts.h"
#include "recording/log_envelope.h"
#include "recording/log_files.h"
#include "review/log_reader.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace {

constexpr qint64 kMaxKeyFileSize = 64 * 1024;

QByteArray readWhole(const QString& path, qint64 limit, const QString& what) {
    RegularFileRead file = readRegularFile(path, limit);
    if (file.outcome == RegularFileRead::Outcome::tooLarge)
        throw LogOpenError(tr(QStringLiteral("%1 trop gros : %2"), QStringLiteral("%1 too large: %2"))
                               .arg(what, QDir::toNativeSeparators(path)));
    if (!file.ok())
        throw LogOpenError(
            tr(QStringLiteral("%1 illisible : %2 (%3)"), QStringLiteral("Cannot read %1: %2 (%3)"))
                .arg(what, QDir::toNativeSeparators(path), file.why()));
    return std::move(file.bytes);
}

QString keyNeeded() {
    return tr(QStringLiteral("Ce log est chiffré : le trajet complet demande la clé privée de l'atelier. "
                             "Voici son bilan, à 600 points au plus."),
              QStringLiteral("This log is encrypted: the whole drive needs the shop's private key. "
                             "Here is its report digest, at 600 points at most."));
}

QString digestShown() {
    return tr(QStringLiteral("Voici le bilan du trajet, à 600 points au plus."),
              QStringLiteral("Here is the drive's report digest, at 600 points at most."));
}

// The digest beside the log, or nothing when there is none that reads.
std::shared_ptr<const Drive> digestBeside(const QString& path) {
    LogInfo info;
    info.path = path;
    const std::optional<ordered_json> digest = readSummary(info);
    if (!digest)
        return nullptr;
    try {
        return std::make_shared<const Drive>(driveFromDigest(*digest));
    } catch (const LogOpenError&) {
        return nullptr;
    }
}

LoadedDrive fromDigest(const QString& path, const QString& reason, bool keyGiven) {
    LoadedDrive loaded;
    loaded.sealed = true;
    loaded.drive = digestBeside(path);
    if (loaded.drive)
        loaded.problem = keyGiven ? reason + u' ' + digestShown() : keyNeeded();
    else
        loaded.problem = keyGiven ? reason
                                  : tr(QStringLiteral("Ce log est chiffré et aucun bilan ne l'accompagne : "
                                                      "choisissez la clé privée de l'atelier pour l'ouvrir."),
                                       QStringLiteral("This log is encrypted and no report digest comes "
                                                      "with it: choose the shop's private key to open it."));
    return loaded;
}

// The gzip payload; the envelope's bytes are let go as soon as it is out.
QByteArray payloadOf(const QString& path, const QString& keyPath, bool& sealed) {
    std::optional<EnvelopeParts> parts =
        splitEnvelope(readWhole(path, kMaxReviewedLogSize, tr(QStringLiteral("Log"), QStringLiteral("Log"))));
    if (!parts)
        throw notAWholeLog();
    sealed = parts->form == EnvelopeForm::sealed;
    if (!sealed)
        return std::move(parts->body);
    if (keyPath.isEmpty())
        return {};
    const PrivateLogKey key(
        readWhole(keyPath, kMaxKeyFileSize, tr(QStringLiteral("Clé privée"), QStringLiteral("Private key"))));
    const CryptoWorkerScope crypto;
    return openSealedPayload(*parts, key);
}

} // namespace

LoadedDrive loadDriveFile(const QString& path, const QString& keyPath) {
    bool sealed = false;
    try {
        const QByteArray payload = payloadOf(path, keyPath, sealed);
        if (sealed && keyPath.isEmpty())
            return fromDigest(path, QString(), false);
        LoadedDrive loaded;
        loaded.sealed = sealed;
        loaded.drive = std::make_shared<const Drive>(driveFromPayload(payload, kMaxOpenedLogSize));
        return loaded;
    } catch (const LogOpenError& e) {
        if (sealed)
            return fromDigest(path, e.message(), true);
        LoadedDrive failed;
        failed.problem = e.message();
        return failed;
    } catch (const std::bad_alloc&) {
        LoadedDrive failed;
        failed.sealed = sealed;
        failed.problem = tr(QStringLiteral("Mémoire insuffisante pour ouvrir ce log."),
                            QStringLiteral("Not enough memory to open this log."));
        return failed;
    }
}

QCoro::Task<LoadedDrive> loadDrive(QString path, QString keyPath) {
    // Named before the co_await: GCC 12 destroys some temporaries of a
    // co_await expression twice.
    QFuture<LoadedDrive> work =
        QtConcurrent::run(&backgroundPool(), [path, keyPath] { return loadDriveFile(path, keyPath); });
    LoadedDrive loaded = co_await work;
    co_return loaded;
}
