#include "logging.h"
#include "platform.h"
#include "texts.h"

#include <QCoroDBusPendingCall>
#include <QCoroProcess>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace platform {

namespace {

// Mail programs whose command line takes the attachment xdg-email passes;
// with any other the file would silently be left out.
bool attachesFiles(const QString& desktopEntry) {
    static const QStringList kKnown{QStringLiteral("thunderbird"), QStringLiteral("icedove"),
                                    QStringLiteral("evolution"), QStringLiteral("kmail"),
                                    QStringLiteral("claws-mail")};
    const QString entry = desktopEntry.toLower();
    for (const QString& name : kKnown)
        if (entry.contains(name))
            return true;
    return false;
}

// Starts `process` and waits, without blocking the window, until it has ended
// or `wait` has passed; true when it ran and ended within that time.
QCoro::Task<bool> runToEnd(QProcess* process, std::chrono::milliseconds wait) {
    QPointer<QProcess> watched(process);
    if (!co_await qCoro(process).start(QIODevice::ReadOnly, wait) || !watched)
        co_return false;
    if (!co_await qCoro(watched.data()).waitForFinished(wait) || !watched)
        co_return false;
    co_return watched->error() != QProcess::FailedToStart;
}

// The desktop entry of the default mailto: handler, or an empty text.
QCoro::Task<QString> defaultMailProgram(std::chrono::milliseconds wait) {
    // Resumed from inside the process's own signal: it is deleted later, never here.
    auto* query = new QProcess;
    const std::unique_ptr<QProcess, void (*)(QProcess*)> release(query, [](QProcess* process) {
        process->kill();
        process->deleteLater();
    });
    query->setProgram(QStringLiteral("xdg-mime"));
    query->setArguments(
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    if (!co_await runToEnd(query, wait) || query->exitStatus() != QProcess::NormalExit ||
        query->exitCode() != 0)
        co_return QString();
    co_return QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed();
}

} // namespace

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString bluetoothSettingsPlace() {
    return tr(QStringLiteral("paramètres Bluetooth"), QStringLiteral("Bluetooth settings"));
}

QCoro::Task<MailHandOver> sendMailWithAttachment(MailDraft draft, MailTimings timings) {
    const QString program = co_await defaultMailProgram(timings.queryWait);
    if (program.isEmpty() || !attachesFiles(program)) {
        qCInfo(lcCore).noquote() << "mail program without attachments:"
                                 << (program.isEmpty() ? QStringLiteral("none") : program);
        co_return MailHandOver::unavailable;
    }
    QStringList arguments{QStringLiteral("--utf8"),
                          QStringLiteral("--subject"),
                          draft.subject,
                          QStringLiteral("--body"),
                          draft.body,
                          QStringLiteral("--attach"),
                          draft.file};
    if (!draft.address.isEmpty())
        arguments << draft.address;
    // xdg-email may wait for the mail program it started: the process outlives
    // this wait then, and deletes itself when it ends.
    auto* email = new QProcess;
    QObject::connect(email, &QProcess::finished, email, &QObject::deleteLater);
    QObject::connect(email, &QProcess::errorOccurred, email, [email](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            email->deleteLater();
    });
    email->setProgram(QStringLiteral("xdg-email"));
    email->setArguments(arguments);
    email->setStandardOutputFile(QProcess::nullDevice());
    email->setStandardErrorFile(QProcess::nullDevice());
    QPointer<QProcess> watched(email);
    if (!co_await runToEnd(email, timings.handOverWait))
        co_return watched && watched->state() != QProcess::NotRunning ? MailHandOver::attached
                                                                      : MailHandOver::unavailable;
    if (!watched)
        co_return MailHandOver::unavailable;
    const bool ok = email->exitStatus() == QProcess::NormalExit && email->exitCode() == 0;
    qCInfo(lcCore) << "xdg-email ended with" << email->exitCode();
    co_return ok ? MailHandOver::attached : MailHandOver::unavailable;
}

QCoro::Task<> showFileInFolder(QString path, MailTimings timings) {
    const QFileInfo file(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)}
             << QString();
        const QDBusMessage reply =
            co_await QDBusPendingCall(bus.asyncCall(call, int(timings.fileManagerWait.count())));
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return;
        qCInfo(lcCore).noquote() << "no file manager answered:" << reply.errorName();
    }
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {file.absolutePath()}))
        qCWarning(lcCore) << "xdg-open could not start";
}

bool openAddress(const QUrl& address) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(address.toEncoded())});
}

QString fileManagerWindow() {
    return tr(QStringLiteral("la fenêtre du gestionnaire de fichiers"),
              QStringLiteral("the file manager window"));
}

} // namespace platform
