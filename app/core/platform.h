#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

// The few things the program asks of the operating system, one implementation
// per platform (platform_linux.cpp, platform_win.cpp).
namespace platform {

// The user's Documents folder, or an empty text when the system gives none.
QString documentsFolder();

// Where the user pairs a Bluetooth adapter, named as the system names it, in the
// current language: "paramètres Windows" / "Windows settings" on Windows,
// "paramètres Bluetooth" / "Bluetooth settings" on a Linux desktop. Written to
// follow "dans les " / "in the ".
QString bluetoothSettingsPlace();

// What became of a file handed to the user's mail program.
enum class MailHandOver {
    attached,    // a mail window is open with the file attached
    cancelled,   // the mail program took the file, then the user closed its window
    unavailable, // no mail program that attaches files: the user attaches it by hand
};

// A message to hand to the mail program, with one file attached.
struct MailDraft {
    QString address; // may be empty: the user fills it in
    QString subject;
    QString body;
    QString file; // full path
};

// How long the desktop's helpers may take. The hand-over command may keep
// running while the mail program it started stays open: past `handOverWait`
// it counts as having opened its window.
struct MailTimings {
    std::chrono::milliseconds queryWait{std::chrono::seconds(10)};
    std::chrono::milliseconds handOverWait{std::chrono::seconds(30)};
    std::chrono::milliseconds fileManagerWait{std::chrono::seconds(10)};
};

// Opens a mail window with the file attached, through the default mail
// program, without blocking the window while it opens. Never fails.
QCoro::Task<MailHandOver> sendMailWithAttachment(MailDraft draft, MailTimings timings = {});

// What the user was shown of a file handed over by hand.
enum class FileShown {
    selected,     // the file manager shows the file, selected
    folderOpened, // only its folder could be opened
    notShown,     // nothing answered: the user finds the file alone
};

// Opens the file manager on the file's folder with the file selected (or the
// folder alone when the file manager cannot select). Never fails.
QCoro::Task<FileShown> showFileInFolder(QString path, MailTimings timings = {});

// Hands an address (mailto:, http:) to the desktop; false when it refused.
bool openAddress(const QUrl& address);

// Where the user finds the file shown by showFileInFolder, written to follow
// "dans " / "in ": "la fenêtre de l'Explorateur" / "the File Explorer window"
// on Windows, "la fenêtre du gestionnaire de fichiers" / "the file manager
// window" on a Linux desktop.
QString fileManagerWindow();

// What became of a file moved with moveWithoutReplacing.
enum class FileMove { moved, targetExists, failed };

// Moves (renames) `from` to `to` within one volume, never replacing a file
// already at `to`, even one that appears meanwhile: Qt's rename falls back to
// copying over it.
FileMove moveWithoutReplacing(const QString& from, const QString& to);

} // namespace platform
