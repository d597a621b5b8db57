#pragma once

// Finds secrets where they must never be: the files of the test's home (data
// folder, journals, settings, kept calls) and every log line the test run
// printed, with the program's debug lines switched on.

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace qem_test {

class LogCapture {
public:
    // Keeps every message from now on, and turns on the program's debug lines.
    static void start() {
        static bool started = false;
        if (started)
            return;
        started = true;
        previousHandler() = qInstallMessageHandler(&LogCapture::handle);
        previousFilter() = QLoggingCategory::installFilter(&LogCapture::filter);
    }
    static const QString& text() { return captured(); }
    // Forgets what was kept so far (each test scans its own lines).
    static void clear() { captured().clear(); }

private:
    static QString& captured() {
        static QString all;
        return all;
    }
    static QtMessageHandler& previousHandler() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QLoggingCategory::CategoryFilter& previousFilter() {
        static QLoggingCategory::CategoryFilter filter = nullptr;
        return filter;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        captured() += message + u'\n';
        if (previousHandler())
            previousHandler()(type, context, message);
    }
    static void filter(QLoggingCategory* category) {
        if (previousFilter())
            previousFilter()(category);
        if (QByteArray(category->categoryName()).startsWith("qem."))
            category->setEnabled(QtDebugMsg, true);
    }
};

// Where one of `secrets` (at least 6 characters each) appears: "log" or a file path.
inline QStringList secretLeaks(const QString& home, const std::vector<std::string>& secrets) {
    QStringList leaks;
    const auto contains = [&secrets](const QByteArray& bytes) {
        for (const std::string& secret : secrets)
            if (secret.size() >= 6 && bytes.contains(QByteArray::fromStdString(secret)))
                return true;
        return false;
    };
    if (contains(LogCapture::text().toUtf8()))
        leaks << QStringLiteral("log");
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && contains(file.readAll()))
            leaks << file.fileName();
    }
    return leaks;
}

} // namespace qem_test
