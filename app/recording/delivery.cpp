#include "delivery.h"

#include "cloud/account_tokens.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "core/regular_file.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "recording/log_envelope.h"
#include "recording/log_store.h"
#include "recording/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// A drive of several hours stays far below these.
constexpr qint64 kMaxDeliveredLogSize = 512 * 1024 * 1024;
constexpr qsizetype kMaxDeliveredPayload = qsizetype(2) * 1024 * 1024 * 1024;

// Takes the log's path off the running set however the delivery ends.
struct RunningMark {
    QPointer<Delivery> owner;
    QSet<QString>* running;
    QString path;
    ~RunningMark() {
        if (owner) {
            running->remove(path);
            emit owner->changed();
        }
    }
};

ordered_json vinJson(const std::optional<QString>& vin) {
    return vin ? ordered_json(utf8(*vin)) : ordered_json(nullptr);
}

} // namespace

QString deliveryResultText(DeliveryResult result) {
    switch (result) {
    case DeliveryResult::cloud:
        return QStringLiteral("cloud");
    case DeliveryResult::attached:
        return QStringLiteral("attached");
    case DeliveryResult::manual:
        break;
    }
    return QStringLiteral("manual");
}

std::optional<DeliveryNotice> deliveryNotice(const DeliveryOutcome& outcome) {
    QString prefix;
    if (outcome.lastDirectError)
        prefix = ::tr(QStringLiteral("Envoi direct à QEM impossible (%1) : envoi par mail à la place.\n"),
                      QStringLiteral("Direct sending to QEM failed (%1): sending by e-mail instead.\n"))
                     .arg(*outcome.lastDirectError);
    switch (outcome.result) {
    case DeliveryResult::cloud:
        return DeliveryNotice{
            ::tr(QStringLiteral("Bilan envoyé à QEM Zezidevevav. Nous revenons vers vous rapidement."),
                 QStringLiteral("Report sent to QEM Zezidevevav. We will get back to you shortly.")),
            5s};
    case DeliveryResult::attached:
        if (prefix.isEmpty())
            return std::nullopt;
        return DeliveryNotice{prefix + ::tr(QStringLiteral("Le mail est prêt avec le fichier joint."),
                                            QStringLiteral("The e-mail is ready with the file attached.")),
                              14s};
    case DeliveryResult::manual:
        break;
    }
    const QString cannotAttach =
        ::tr(QStringLiteral("Votre messagerie ne permet pas de joindre le fichier automatiquement.\n"),
             QStringLiteral("Your e-mail software cannot attach the file automatically.\n"));
    QString where;
    switch (outcome.fileShown) {
    case platform::FileShown::selected:
        where = ::tr(QStringLiteral("Il est sélectionné dans %1 : glissez-le dans le mail, puis envoyez."),
                     QStringLiteral("It is selected in %1: drag it into the e-mail, then send."))
                    .arg(platform::fileManagerWindow());
        break;
    case platform::FileShown::folderOpened:
        where = ::tr(QStringLiteral("Son dossier est ouvert dans %1 : glissez « %2 » dans le mail, puis "
                                    "envoyez."),
                     QStringLiteral("Its folder is open in %1: drag “%2” into the e-mail, then send."))
                    .arg(platform::fileManagerWindow(), QFileInfo(outcome.file).fileName());
        break;
    case platform::FileShown::notShown:
        where = ::tr(QStringLiteral("Joignez au mail le fichier %1, puis envoyez."),
                     QStringLiteral("Attach the file %1 to the e-mail, then send."))
                    .arg(outcome.file);
        break;
    }
    return DeliveryNotice{prefix + cannotAttach + where, 14s};
}

DeliveryBusyError::DeliveryBusyError()
    : AppError(::tr(QStringLiteral("Ce log est déjà en cours d'envoi."),
                    QStringLiteral("This log is already being sent."))) {}

Delivery::Delivery(BackendClient& backend, AccountTokens& account, LogStore& logs, Telemetry* telemetry,
                   Options options, QObject* parent)
    : QObject(parent), m_backend(backend), m_account(account), m_logs(logs), m_telemetry(telemetry),
      m_options(std::move(options)) {}

QString Delivery::shortError(const QString& text) {
    return text.size() > kErrorLength ? text.left(kErrorLength) + QStringLiteral("…") : text;
}

QString Delivery::storageName(const QString& file, qint64 msSinceEpoch) {
    static const QRegularExpression kOutside(QStringLiteral("[^A-Za-z0-9._-]"));
    static const QRegularExpression kExtension(QStringLiteral("\\.qemlog$"));
    QString name = QFileInfo(file).fileName();
    name.replace(kOutside, QStringLiteral("_"));
    name.replace(kExtension, QStringLiteral("_%1.qemlog").arg(msSinceEpoch));
    return name;
}

QByteArray Delivery::checkedLog(const QString& path) const {
    const QFileInfo file(path);
    const QString name = file.fileName();
    QString folder;
    try {
        folder = QFileInfo(LogStore::folder()).canonicalFilePath();
    } catch (const AppError&) {
    }
    // A link would send whatever it points to.
    if (file.isSymLink() || folder.isEmpty() || QFileInfo(file.absolutePath()).canonicalFilePath() != folder)
        throw AppError(::tr(QStringLiteral("%1 n'est pas un log du dossier Logs : il n'est pas envoyé."),
                            QStringLiteral("%1 is not a log of the Logs folder; it is not sent."))
                           .arg(name));
    RegularFileRead read = readRegularFile(path, kMaxDeliveredLogSize);
    if (!read.ok())
        throw AppError(
            ::tr(QStringLiteral("lecture de %1 impossible : %2"), QStringLiteral("cannot read %1: %2"))
                .arg(name, read.why()));
    std::optional<qsizetype> keyBytes;
    if (const std::optional<LogKey>& key = m_logs.key())
        if (const std::optional<EnvelopeParts> parts = splitEnvelope(read.bytes);
            parts && parts->form == EnvelopeForm::sealed && parts->kid == key->kid.toUtf8())
            keyBytes = key->n.size();
    if (!isWholeLog(read.bytes, keyBytes, kMaxDeliveredPayload))
        throw AppError(::tr(QStringLiteral("%1 est endommagé ou incomplet : il n'est pas envoyé."),
                            QStringLiteral("%1 is damaged or incomplete; it is not sent."))
                           .arg(name));
    return std::move(read.bytes);
}

QCoro::Task<std::optional<QString>> Delivery::uploadLog(QString file) {
    const std::optional<QString> user = m_account.signedInUserId();
    if (!m_backend.isUsable() || !user)
        co_return std::nullopt;
    // The id comes from the token: it names the folder only when it is what the backend issues.
    static const QRegularExpression kUuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    if (!kUuid.match(*user).hasMatch())
        throw AppError(
            ::tr(QStringLiteral("identifiant de compte illisible"), QStringLiteral("unreadable account id")));
    QByteArray bytes = checkedLog(file);
    const QString objectPath = *user + u'/' + storageName(file, m_options.now());
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    QCoro::Task<std::optional<ordered_json>> sending =
        m_backend.authorizedSend(QStringLiteral("/storage/v1/object/logs/") + objectPath, std::move(bytes),
                                 "application/octet-stream");
    co_await std::move(sending);
    co_return objectPath;
}

ordered_json Delivery::reportSummaryOf(const LogInfo& log) const {
    if (std::optional<ordered_json> summary = m_logs.readSummary(log))
        return std::move(*summary);
    return ordered_json{{"profile", utf8(log.profile)},
                        {"durationS", log.durationS},
                        {"createdAt", utf8(localIsoText(log.date))}};
}

bool Delivery::markSent(const LogInfo& log) {
    // Deleted while on its way: a ".info" alone would be a stray file.
    if (!QFileInfo::exists(log.path)) {
        m_logs.reload();
        return false;
    }
    try {
        m_logs.markSent(log);
        return true;
    } catch (const AppError& e) {
        // The shop has the log; only the local flag is missing.
        qCWarning(lcRecording).noquote() << "marking sent failed:" << e.message();
        m_logs.reload();
        return false;
    }
}

QCoro::Task<> Delivery::deliverDirectly(LogInfo log, QString message) {
    QPointer<Delivery> self(this);
    QCoro::Task<std::optional<QString>> uploading = uploadLog(log.path);
    const std::optional<QString> path = co_await std::move(uploading);
    if (!self)
        co_return;
    if (!path)
        throw AppError(::tr(QStringLiteral("non connecté à la base QEM"),
                            QStringLiteral("not connected to the QEM database")));
    ordered_json data{{"vin", vinJson(log.vin)},
                      {"path", utf8(*path)},
                      {"size", QFileInfo(log.path).size()},
                      {"message", utf8(message)},
                      {"bilan", reportSummaryOf(log)}};
    // The announcement is awaited: a log the shop was not told of is not
    // delivered. One that could not leave the machine is still kept for later.
    QCoro::Task<std::optional<ordered_json>> announcing =
        m_backend.callRpcStrict(QStringLiteral("report_diag"), std::move(data), true);
    co_await std::move(announcing);
}

QCoro::Task<DeliveryOutcome> Delivery::deliverLog(LogInfo log, QString message) {
    if (m_running.contains(log.path))
        throw DeliveryBusyError();
    // Before anything leaves: a file that is not a whole log is refused with its reason.
    checkedLog(log.path);
    QPointer<Delivery> self(this);
    m_running.insert(log.path);
    RunningMark mark{self, &m_running, log.path};
    emit changed();
    message = message.trimmed();

    DeliveryOutcome outcome;
    if (m_backend.isUsable()) {
        bool delivered = false;
        try {
            QCoro::Task<> direct = deliverDirectly(log, message);
            co_await std::move(direct);
            delivered = true;
        } catch (const std::exception& e) {
            outcome.lastDirectError = shortError(failureText(e));
        }
        if (!self)
            co_return outcome;
        if (delivered) {
            outcome.result = DeliveryResult::cloud;
            outcome.markedSent = markSent(log);
            if (m_telemetry)
                m_telemetry->logEvent(QStringLiteral("envoi_bilan"),
                                      ordered_json{{"mode", "direct"},
                                                   {"vin", vinJson(log.vin)},
                                                   {"message", !message.isEmpty()}});
            co_return outcome;
        }
        qCInfo(lcRecording).noquote() << "direct delivery failed:" << *outcome.lastDirectError;
    }

    const QString customer = m_options.customerName ? m_options.customerName() : QString();
    const QString shop = m_logs.key() ? m_logs.key()->email : QString();
    QCoro::Task<MailOutcome> mailing = mailLog(log, customer, shop);
    const MailOutcome mailed = co_await std::move(mailing);
    const platform::MailHandOver handOver = mailed.handOver;
    if (!self)
        co_return outcome;
    outcome.fileShown = mailed.fileShown;
    outcome.file = QDir::toNativeSeparators(QFileInfo(log.path).absoluteFilePath());
    outcome.result =
        handOver == platform::MailHandOver::unavailable ? DeliveryResult::manual : DeliveryResult::attached;
    outcome.markedSent = handOver == platform::MailHandOver::attached;
    if (!outcome.markedSent)
        m_logs.reload();
    if (m_telemetry)
        m_telemetry->logEvent(
            QStringLiteral("envoi_bilan"),
            ordered_json{{"mode", outcome.result == DeliveryResult::attached ? "mail_joint" : "mail_manuel"},
                         {"erreur", outcome.lastDirectError ? ordered_json(utf8(*outcome.lastDirectError))
                                                            : ordered_json(nullptr)}});
    co_return outcome;
}

QString Delivery::mailSubject(const LogInfo& log) {
    return QStringLiteral("Log QEM — %1 — %2 — %3")
        .arg(log.profile, log.vin.value_or(QStringLiteral("véhicule")),
             log.date.toString(QStringLiteral("dd/MM/yyyy")));
}

QString Delivery::mailBody(const LogInfo& log, const QString& customerName, bool attached) {
    // One pass over the template: a "%1" in the profile's name stays text.
    QString body = QStringLiteral("Bonjour QEM Zezidevevav,\n\nVoici mon log « %1 » du %2 (%3 s")
                       .arg(log.profile, log.date.toString(QStringLiteral("dd/MM/yyyy")),
                            QString::number(qint64(std::llround(log.durationS))));
    if (log.dtcCount >= 1)
        body += QStringLiteral(", %1 code(s) défaut").arg(log.dtcCount);
    body += QStringLiteral(").\n");
    body += attached ? QStringLiteral("Fichier joint : ") : QStringLiteral("Fichier à joindre : ");
    body += QFileInfo(log.path).fileName() + QStringLiteral("\n\n");
    if (!customerName.isEmpty())
        body += customerName + u'\n';
    return body;
}

QUrl Delivery::mailtoAddress(const QString& shopAddress, const QString& subject, const QString& body) {
    // Characters a URI component leaves as they are.
    const QByteArray unreserved = "!~*'()";
    const QByteArray text = "mailto:" + shopAddress.toUtf8() +
                            "?subject=" + QUrl::toPercentEncoding(subject, unreserved) +
                            "&body=" + QUrl::toPercentEncoding(body, unreserved);
    return QUrl::fromEncoded(text);
}

QCoro::Task<Delivery::MailOutcome> Delivery::mailLog(LogInfo log, QString customerName, QString shopAddress) {
    QPointer<Delivery> self(this);
    const QString subject = mailSubject(log);
    const QString file = QFileInfo(log.path).absoluteFilePath();
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    platform::MailDraft draft{shopAddress, subject, mailBody(log, customerName, true), file};
    QCoro::Task<platform::MailHandOver> handing =
        platform::sendMailWithAttachment(std::move(draft), m_options.mail);
    const platform::MailHandOver handOver = co_await std::move(handing);
    if (!self)
        co_return MailOutcome{handOver};
    if (handOver == platform::MailHandOver::attached) {
        markSent(log);
        co_return MailOutcome{handOver};
    }
    if (handOver == platform::MailHandOver::cancelled)
        co_return MailOutcome{handOver};
    const QUrl address = mailtoAddress(shopAddress, subject, mailBody(log, customerName, false));
    const bool opened =
        m_options.openAddress ? m_options.openAddress(address) : platform::openAddress(address);
    if (!opened)
        qCWarning(lcRecording) << "the mailto: address could not be opened";
    QCoro::Task<platform::FileShown> showing = platform::showFileInFolder(file, m_options.mail);
    const platform::FileShown shown = co_await std::move(showing);
    co_return MailOutcome{handOver, shown};
}
