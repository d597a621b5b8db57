#pragma once

#include "core/app_error.h"
#include "core/json.h"
#include "core/platform.h"
#include "recording/log_files.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class AccountTokens;
class BackendClient;
class LogStore;
class Telemetry;

// How a log reached the shop: "cloud" (uploaded and announced), "attached"
// (handed to the mail program with the file attached), "manual" (a mail
// opened without the file, which the file manager shows).
enum class DeliveryResult { cloud, attached, manual };
QString deliveryResultText(DeliveryResult result);

// What one delivery did. Each delivery has its own: two running at once never
// see each other's failure.
struct DeliveryOutcome {
    DeliveryResult result = DeliveryResult::manual;
    // Why the direct delivery failed, cut to 160 characters; nothing when it
    // succeeded or was not tried (nobody signed in).
    std::optional<QString> lastDirectError;
    // The log is marked sent: delivered to the backend, or a mail window took
    // the file. A cancelled mail window or the manual path leaves it unsent.
    bool markedSent = false;
    // On the manual path, what the file manager showed of the file, and where it is.
    platform::FileShown fileShown = platform::FileShown::selected;
    QString file;
};

// The notice that tells the user how it went, in the current language, and
// how long it stays; nothing when the mail window with the file says it all.
struct DeliveryNotice {
    QString text;
    std::chrono::milliseconds duration;
};
std::optional<DeliveryNotice> deliveryNotice(const DeliveryOutcome& outcome);

// The same log is already on its way.
class DeliveryBusyError : public AppError {
public:
    DeliveryBusyError();
};

// Sends saved logs to the shop: upload and announcement when someone is
// signed in, else (or when that fails) the mail program with the file
// attached, else a mailto: message and the file shown in its folder.
class Delivery : public QObject {
    Q_OBJECT
public:
    struct Options {
        platform::MailTimings mail;
        // Milliseconds since 1970, for the uploaded object's name.
        std::function<qint64()> now = [] {
            return QDateTime::currentMSecsSinceEpoch();
        };
        // Opens the mailto: address; the desktop's launcher when not set.
        std::function<bool(const QUrl&)> openAddress;
        // The customer's name that ends the mail ("clientName").
        std::function<QString()> customerName;
    };

    static constexpr int kErrorLength = 160;

    Delivery(BackendClient& backend, AccountTokens& account, LogStore& logs, Telemetry* telemetry,
             Options options, QObject* parent = nullptr);

    void setAddressOpener(std::function<bool(const QUrl&)> open) { m_options.openAddress = std::move(open); }

    // Delivers the log with the customer's description (trimmed; may be
    // empty). Fails with DeliveryBusyError when the same log is already being
    // delivered, and with the AppError of checkedLog, before anything leaves,
    // when the file is not a log fit to send.
    QCoro::Task<DeliveryOutcome> deliverLog(LogInfo log, QString message);
    bool isDelivering(const QString& logPath) const { return m_running.contains(logPath); }

    // The bytes of the log at `path` when it is one to deliver: a regular file
    // (not a link) right inside the Logs folder, holding a whole envelope
    // (sealed, with lengths that agree with each other and with the installed
    // key; or plain, around a gzip stream that inflates). Throws an AppError
    // saying what is wrong otherwise: a truncated, empty or foreign file is
    // never sent, announced or marked sent.
    QByteArray checkedLog(const QString& path) const;

    // Uploads the ".qemlog" into the signed-in user's folder of the logs
    // bucket; the object's path ("{user id}/{name}"), or nothing when nobody
    // can send. Failures (refused, network, unreadable file, a user id that is
    // not a UUID) go through.
    QCoro::Task<std::optional<QString>> uploadLog(QString file);

    // The object name of an upload: the file's own name with every character
    // but A-Z a-z 0-9 . _ - made "_", and "_{ms}" before its ".qemlog".
    static QString storageName(const QString& file, qint64 msSinceEpoch);

    // What the mail hand-over came to, and on the manual path what the file
    // manager showed.
    struct MailOutcome {
        platform::MailHandOver handOver = platform::MailHandOver::unavailable;
        platform::FileShown fileShown = platform::FileShown::selected;
    };
    // Hands the log to the mail program, addressed to `shopAddress`, and marks
    // it sent when a mail window took the file.
    QCoro::Task<MailOutcome> mailLog(LogInfo log, QString customerName, QString shopAddress);

    // The mail's subject and its body (French, as the shop reads it); the body
    // says "Fichier joint" when the file is attached, else "Fichier à joindre".
    static QString mailSubject(const LogInfo& log);
    static QString mailBody(const LogInfo& log, const QString& customerName, bool attached);
    // "mailto:{address}?subject=…&body=…", both percent-encoded as URI components.
    static QUrl mailtoAddress(const QString& shopAddress, const QString& subject, const QString& body);

    // "{text}", or its first 160 characters and "…".
    static QString shortError(const QString& text);

signals:
    void changed();

private:
    QCoro::Task<> deliverDirectly(LogInfo log, QString message);
    ordered_json reportSummaryOf(const LogInfo& log) const;
    bool markSent(const LogInfo& log);

    BackendClient& m_backend;
    AccountTokens& m_account;
    LogStore& m_logs;
    Telemetry* m_telemetry;
    Options m_options;
    QSet<QString> m_running;
};
