#pragma once

// Stand-ins for the desktop's helpers, so that no test ever starts a real mail
// program, browser or file manager: xdg-mime, xdg-email and xdg-open scripts
// put first on PATH that record their arguments and exit with the code the
// test chooses, and a FileManager1 service on the session bus (run the test
// under dbus-run-session, see with_session_bus.sh, so that bus is private).

#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

namespace qem_test {

class DesktopStandIns {
public:
    DesktopStandIns() {
        // Each call's arguments, NUL-terminated, then one more NUL.
        const QByteArray record =
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> \"$QEM_STANDIN_DIR/$(basename "
            "\"$0\").calls\"\nprintf '\\0' >> \"$QEM_STANDIN_DIR/$(basename \"$0\").calls\"\n";
        write("xdg-mime",
              record + "[ -n \"$QEM_STANDIN_MAILTO\" ] && echo \"$QEM_STANDIN_MAILTO\"\nexit 0\n");
        // It may stay a while, as it does while the mail program it started is open.
        write("xdg-email", record +
                               "[ -n \"$QEM_STANDIN_EMAIL_SLEEP\" ] && sleep \"$QEM_STANDIN_EMAIL_SLEEP\"\n"
                               ": > \"$QEM_STANDIN_DIR/xdg-email.ended\"\n"
                               "exit \"${QEM_STANDIN_EMAIL_EXIT:-0}\"\n");
        write("xdg-open", record + "exit 0\n");
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
        qputenv("QEM_STANDIN_DIR", QFile::encodeName(m_dir.path()));
        setMailProgram(QString());
        setEmailExit(0);
        setEmailStay({});
    }
    ~DesktopStandIns() {
        qputenv("PATH", m_oldPath);
        qunsetenv("QEM_STANDIN_DIR");
    }
    DesktopStandIns(const DesktopStandIns&) = delete;
    DesktopStandIns& operator=(const DesktopStandIns&) = delete;

    // What xdg-mime names as the mailto: handler ("" for none).
    void setMailProgram(const QString& desktopEntry) { qputenv("QEM_STANDIN_MAILTO", desktopEntry.toUtf8()); }
    void setEmailExit(int code) { qputenv("QEM_STANDIN_EMAIL_EXIT", QByteArray::number(code)); }
    // How long xdg-email stays before it exits (sleep's argument, "" for not at all).
    void setEmailStay(const QByteArray& seconds) { qputenv("QEM_STANDIN_EMAIL_SLEEP", seconds); }
    // Whether a run of xdg-email has ended since the last clear().
    bool emailEnded() const { return QFile::exists(m_dir.filePath(QStringLiteral("xdg-email.ended"))); }

    // The argument lists of every run of `program`, in order.
    QList<QStringList> calls(const QString& program) const {
        QFile file(m_dir.filePath(program + QStringLiteral(".calls")));
        QList<QStringList> runs;
        if (!file.open(QIODevice::ReadOnly))
            return runs;
        QStringList current;
        const QByteArray content = file.readAll();
        qsizetype start = 0;
        for (qsizetype i = 0; i < content.size(); ++i) {
            if (content[i] != '\0')
                continue;
            if (i == start) {
                runs << current;
                current.clear();
            } else {
                current << QString::fromUtf8(content.mid(start, i - start));
            }
            start = i + 1;
        }
        return runs;
    }
    // As each delivery test starts: no runs recorded, Thunderbird as the mail
    // program, xdg-email succeeding at once.
    void reset() {
        clear();
        setMailProgram(QStringLiteral("thunderbird.desktop"));
        setEmailExit(0);
        setEmailStay({});
    }
    void clear() {
        for (const QString& name :
             {QStringLiteral("xdg-mime"), QStringLiteral("xdg-email"), QStringLiteral("xdg-open")})
            QFile::remove(m_dir.filePath(name + QStringLiteral(".calls")));
        QFile::remove(m_dir.filePath(QStringLiteral("xdg-email.ended")));
    }

private:
    void write(const QString& name, const QByteArray& script) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            qFatal("cannot write a stand-in");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// org.freedesktop.FileManager1 on its own connection to the session bus, so
// calls to it travel through the bus daemon like calls to a real one.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

    // False when no session bus is there or the name is taken.
    bool start() {
        m_bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
        return m_bus.isConnected() &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override {
        if (m_bus.isConnected()) {
            m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown << uris;
    }

private:
    QDBusConnection m_bus{QString()};
};

} // namespace qem_test
