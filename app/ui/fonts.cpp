/*
 * Registers the two font families with Qt and tells the rest of the program which family names to
 * use. loadFonts() tries the candidate folders in order and sets g_loaded on the first that
 * supplies both families; titleFamily() and bodyFamily() read that flag, so they name the system
 * font until loading has succeeded.
 */
#include "fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcUi, "qem.ui")

bool g_loaded = false;

// QEM_FONTS_DIR when set (tests, a designer trying other cuts), and nothing
// else; otherwise the fonts built into the program, then a "fonts" folder
// beside the executable.
QStringList candidateFolders() {
    if (const QString fromEnv = qEnvironmentVariable("QEM_FONTS_DIR"); !fromEnv.isEmpty())
        return {fromEnv};
    return {QStringLiteral(":/fonts"), QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
}

// Returns how many files Qt accepted; addApplicationFont() gives -1 for one it cannot read, which
// is not counted.
int addFamily(const QDir& folder, const QString& family) {
    int added = 0;
    for (const QString& file : folder.entryList({family + QStringLiteral("-*.ttf")}, QDir::Files))
        added += QFontDatabase::addApplicationFont(folder.filePath(file)) >= 0 ? 1 : 0;
    return added;
}

} // namespace

bool loadFonts() {
    if (g_loaded)
        return true;
    for (const QString& path : candidateFolders()) {
        const QDir folder(path);
        if (!folder.exists())
            continue;
        // Both families must come from the same folder: one holding only Orbitron is passed over,
        // though the files already registered stay registered.
        if (addFamily(folder, QStringLiteral("Orbitron")) > 0 &&
            addFamily(folder, QStringLiteral("Rajdhani")) > 0) {
            g_loaded = true;
            return true;
        }
    }
    qCWarning(lcUi).noquote()
        << "Orbitron/Rajdhani fonts not found (built without them: run scripts/setup, then "
           "build again); using the system sans-serif";
    return false;
}

// Asks on each call, so a name fetched before loadFonts() does not change afterwards.
QString titleFamily() {
    return g_loaded ? QStringLiteral("Orbitron")
                    : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString bodyFamily() {
    return g_loaded ? QStringLiteral("Rajdhani")
                    : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}
