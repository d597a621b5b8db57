#include "helper_process.h"
#include "logging.h"
#include "platform.h"
#include "texts.h"

#include <QCoroDBusPendingCall>
#include <QCoroFuture>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <unistd.h>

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

// The desktop entry of the default mailto: handler, or an empty text.
QCoro::Task<QString> defaultMailProgram(std::chrono::milliseconds wait) {
    const QFuture<HelperRun> query = runHelper(
        QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")},
        wait);
    const HelperRun run = co_await query;
    if (run.end != HelperRun::End::exited || run.exitCode != 0)
        co_return QString();
    co_return QString::fromLocal8Bit(run.output).trimmed();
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
    const QFuture<HelperRun> handOver =
        runHelper(QStringLiteral("xdg-email"), arguments, timings.handOverWait);
    const HelperRun run = co_await handOver;
    switch (run.end) {
    case HelperRun::End::stillRunning:
        // xdg-email stays while the mail program it started keeps its window open.
        co_return MailHandOver::attached;
    case HelperRun::End::exited:
        if (run.exitCode == 0)
            co_return MailHandOver::attached;
        qCInfo(lcCore) << "xdg-email ended with" << run.exitCode;
        break;
    case HelperRun::End::crashed:
    case HelperRun::End::failedToStart:
        qCInfo(lcCore) << "xdg-email did not run to its end";
        break;
    }
    co_return MailHandOver::unavailable;
}

QCoro::Task<FileShown> showFileInFolder(QString path, MailTimings timings) {
    const QFileInfo file(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)}
             << QString();
        const QDBusPendingCall pending = bus.asyncCall(call, int(timings.fileManagerWait.count()));
        const QDBusMessage reply = co_await pending;
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return FileShown::selected;
        qCInfo(lcCore).noquote() << "no file manager answered:" << reply.errorName();
    }
    // The folder alone, then. xdg-open may stay while the file manager it started is open.
    const QFuture<HelperRun> opening =
        runHelper(QStringLiteral("xdg-open"), {file.absolutePath()}, timings.fileManagerWait);
    const HelperRun run = co_await opening;
    if (run.end == HelperRun::End::failedToStart ||
        (run.end == HelperRun::End::exited && run.exitCode != 0)) {
        qCWarning(lcCore) << "xdg-open could not show the folder";
        co_return FileShown::notShown;
    }
    co_return FileShown::folderOpened;
}

bool openAddress(const QUrl& address) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(address.toEncoded())});
}

QString fileManagerWindow() {
    return tr(QStringLiteral("la fenêtre du gestionnaire de fichiers"),
              QStringLiteral("the file manager window"));
}

FileMove moveWithoutReplacing(const QString& from, const QString& to) {
    // A hard link fails with EEXIST rather than replace what is there.
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) != 0)
        return errno == EEXIST ? FileMove::targetExists : FileMove::failed;
    ::unlink(source.constData());
    return FileMove::moved;
}

} // namespace platform
