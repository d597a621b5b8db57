/*
 * Passes paths and web addresses to the desktop's default programs through QDesktopServices. An
 * empty result means the request was accepted; otherwise the string is the message to show.
 */
#include "desktop_open.h"

#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/texts.h"
#include "core/web_address.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

std::optional<QString> openWithDesktop(const QString& path) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(path))))
        return std::nullopt;
    return tr(QStringLiteral("Impossible d'ouvrir « %1 »."), QStringLiteral("Could not open “%1”."))
        .arg(QDir::toNativeSeparators(path));
}

std::optional<QString> openDataFolder() {
    QString folder;
    try {
        // dataFolder() can throw an AppError; its message takes the same return path as a refusal
        // by the desktop, so callers handle one kind of failure.
        folder = dataFolder();
    } catch (const AppError& e) {
        return e.message();
    }
    return openWithDesktop(folder);
}

std::optional<QString> openWebAddress(const QString& address) {
    if (!isWebAddress(address))
        return tr(QStringLiteral("adresse refusée (ni http ni https)"),
                  QStringLiteral("address refused (neither http nor https)"));
    // Strict mode makes QUrl reject a malformed address instead of repairing it.
    if (QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        return std::nullopt;
    return tr(QStringLiteral("le navigateur n'a pas pu l'ouvrir"),
              QStringLiteral("the browser could not open it"));
}
